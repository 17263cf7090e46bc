// The address a sign-in page sends the browser to: any address, checked
// against any expected redirect, reads as a redirect or not without
// crashing. The input is the address, a line end, the expected redirect.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cloud/web_controller.h"
#include "platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto nl = text.find('\n');
    std::string_view address = text.substr(0, nl);
    std::string_view expected = nl == std::string_view::npos ? "https://localhost/cb" : text.substr(nl + 1);
    bl::RedirectParameters r = bl::readRedirect(address, expected);
    if (!r.isRedirect && (r.hasCode || !r.code.empty() || !r.state.empty())) std::abort();
    if (r.hasCode && r.code.size() > address.size()) std::abort();
    return 0;
}

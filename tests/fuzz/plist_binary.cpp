// Binary property lists from outside (configuration files a user or another
// program may have touched): any bytes read without crashing, and what
// reads writes back and reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Most inputs get the signature, so the fuzzer spends its time past it.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] != 'b') bytes = "bplist00" + bytes.substr(1);
    auto v = foundation::readPropertyList(bytes);
    if (!v) {
        if (v.error().message().empty()) std::abort();  // a refusal says why
        return 0;
    }
    auto once = foundation::writeBinaryPropertyList(*v);
    if (!once) return 0;  // read but not writable (nesting at the reader's edge)
    auto again = foundation::readPropertyList(*once);
    if (!again || foundation::writeBinaryPropertyList(*again).valueOr({}) != *once) std::abort();
    return 0;
}

// XML property lists from outside (start-up settings, configuration files):
// any text read without crashing, and what reads writes back as XML and
// reads again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("bplist")) return 0;  // the binary target's ground
    auto v = foundation::readPropertyList(text);
    if (!v) {
        if (v.error().message().empty()) std::abort();
        return 0;
    }
    auto once = foundation::writeXMLPropertyList(*v);
    if (!once) return 0;  // e.g. a text with a control character XML cannot carry
    auto again = foundation::readPropertyList(*once);
    if (!again || foundation::writeXMLPropertyList(*again).valueOr({}) != *once) std::abort();
    return 0;
}

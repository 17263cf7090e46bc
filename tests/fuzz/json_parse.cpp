// Cloud answers are outside input: parsing any bytes must not crash, and
// what parses must survive being written and read again unchanged. Seeds,
// among them nesting that once overflowed the stack, are in
// corpus/json_parse/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/collections.h"
#include "foundation/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto v = foundation::parseJSON(text);
    if (!v) return 0;
    std::string once = foundation::toJSON(*v);
    auto again = foundation::parseJSON(once);
    if (!again || foundation::toJSON(*again) != once) std::abort();
    return 0;
}

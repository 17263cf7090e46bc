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
    std::string error;
    objc::Value v = foundation::parseJSON(text, &error);
    if (!error.empty()) return 0;
    std::string once = foundation::toJSON(v);
    objc::Value again = foundation::parseJSON(once, &error);
    if (!error.empty() || foundation::toJSON(again) != once) std::abort();
    return 0;
}

#include <gtest/gtest.h>

#include "webkit/utf16.h"

using namespace webkit;

namespace {

struct Utf16Case {
    const char* text;
    std::size_t units;
    std::size_t offset;
    std::size_t byteIndex;
};

TEST(Utf16, LengthsAndOffsets) {
    const Utf16Case cases[] = {
        {"", 0, 0, 0},
        {"abc", 3, 2, 2},
        {"\xC3\xA9x", 2, 1, 2},          // two-byte character
        {"\xE6\x97\xA5x", 2, 1, 3},      // three-byte character
        {"\xF0\x9F\x98\x80x", 3, 2, 4},  // a surrogate pair
        {"\xF0\x9F\x98\x80x", 3, 1, 0},  // inside the pair: rounds down
        {"ab", 2, 9, 2},                 // past the end
        {"\xFF\xC3x", 3, 2, 2},          // malformed bytes count one each
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(utf8IndexOfUtf16Offset(c.text, c.offset), c.byteIndex) << c.text;
    }
    EXPECT_EQ(utf16Substring("a\xF0\x9F\x98\x80"
                             "bc",
                             1, 3),
              "\xF0\x9F\x98\x80"
              "b");
    EXPECT_EQ(utf16Substring("abc", 1, static_cast<std::size_t>(-1)), "bc");
}

}  // namespace

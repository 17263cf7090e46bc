/*
 * Converts between UTF-8 byte positions and UTF-16 offsets by walking the text from its start.
 * stepAt decides how far one character reaches, and both the length count and the offset search
 * advance by its answer, so they agree even on malformed bytes.
 */
#include "webkit/utf16.h"

#include <cstdint>

namespace webkit {

namespace {

// Bytes in the sequence starting at s[i] and its UTF-16 width; malformed
// input is taken one byte at a time.
struct Step {
    std::size_t bytes;
    std::size_t units;
};

Step stepAt(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t need = 0;
    if (b < 0x80) return {1, 1};
    // 0xC0 and 0xC1 could begin only overlong forms, and bytes above 0xF4 lie past U+10FFFF, so
    // they count as single bytes.
    if ((b & 0xE0) == 0xC0 && b >= 0xC2) need = 2;
    else if ((b & 0xF0) == 0xE0) need = 3;
    else if ((b & 0xF8) == 0xF0 && b <= 0xF4) need = 4;
    else return {1, 1};
    if (i + need > s.size()) return {1, 1};
    for (std::size_t k = 1; k < need; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
    return {need, need == 4 ? std::size_t{2} : std::size_t{1}};
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Step st = stepAt(utf8, i);
        i += st.bytes;
        units += st.units;
    }
    return units;
}

std::size_t utf8IndexOfUtf16Offset(std::string_view utf8, std::size_t offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Step st = stepAt(utf8, i);
        if (units + st.units > offset) break;
        units += st.units;
        i += st.bytes;
    }
    return i;
}

std::string utf16Substring(std::string_view utf8, std::size_t offset, std::size_t count) {
    const std::size_t from = utf8IndexOfUtf16Offset(utf8, offset);
    // The sum is capped at SIZE_MAX, since a wrapped one could put the end before the start.
    const std::size_t to = utf8IndexOfUtf16Offset(utf8, count > SIZE_MAX - offset ? SIZE_MAX : offset + count);
    return std::string(utf8.substr(from, to - from));
}

}  // namespace webkit

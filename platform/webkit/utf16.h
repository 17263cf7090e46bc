#pragma once
// Text offsets in the DOM count UTF-16 code units, as the platform's strings
// do, while node data is kept as UTF-8. These helpers convert between them.
#include <cstddef>
#include <string>
#include <string_view>

namespace webkit {

// The length of UTF-8 text in UTF-16 code units. A byte that does not start
// a valid sequence counts as one unit.
std::size_t utf16Length(std::string_view utf8);

// The byte index of a UTF-16 offset. An offset inside a surrogate pair is
// rounded down to the start of the character; an offset past the end gives
// the text's size.
std::size_t utf8IndexOfUtf16Offset(std::string_view utf8, std::size_t offset);

// The part of the text between two UTF-16 offsets.
std::string utf16Substring(std::string_view utf8, std::size_t offset, std::size_t count);

}  // namespace webkit

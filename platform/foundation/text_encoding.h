#pragma once
// Text encodings shared by the property-list and JSON writers.
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace foundation {

// Decodes the code point at s[i] and advances i past it. A malformed or
// truncated sequence, an overlong form or a surrogate yields U+FFFD and
// advances by one byte, so decoding never stops early.
char32_t nextCodePoint(std::string_view s, std::size_t& i);

// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void appendUTF8(std::string& out, char32_t cp);

// The text with each byte that starts no well-formed sequence replaced by
// U+FFFD, as the writers store it; well-formed text comes back unchanged.
std::string wellFormedUTF8(std::string_view s);

// Standard base64 with padding, on one line.
std::string base64Encode(std::string_view bytes);
// The bytes of such a text; anything else (a stray character, missing
// padding, bits left over) fails.
Result<std::string> base64Decode(std::string_view text);

}  // namespace foundation

#pragma once
// Writing JSON text from the tools' outputs.
#include <cstddef>
#include <string>
#include <string_view>

namespace brimlet {

// A JSON string literal of `s`, quotes included.
std::string jsonString(std::string_view s);
// Appends the same to `out`.
void appendJsonString(std::string& out, std::string_view s);
// The bytes that writePlainJsonText may write for a text of `size` bytes.
constexpr std::size_t plainJsonRoom(std::size_t size) { return 2 * size; }
// Writes `s` as it stands inside a JSON string literal (no quotes) at
// `out`, which has room for plainJsonRoom(s.size()) bytes, and gives the
// end of what it wrote; nullptr when `s` holds a control character or
// UTF-8 to mend, which only appendJsonString writes.
char* writePlainJsonText(char* out, std::string_view s);

}  // namespace brimlet

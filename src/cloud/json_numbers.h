#pragma once
// Numbers in a reply that the document parser refuses although the reply
// is otherwise sound: integers past 64 bits and reals past the range of a
// double. A service that sends one should not lose a whole folder for it.
#include <optional>
#include <string>
#include <string_view>

namespace bl {

// The JSON text with every such number, outside strings, written as the
// nearest one the parser takes (the 64-bit limit of its sign, or 0 for a
// real out of range) and padded with spaces so that nothing else moves;
// none when there is no such number.
std::optional<std::string> numbersWithinRange(std::string_view json);

}  // namespace bl

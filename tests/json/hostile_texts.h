#pragma once
// JSON texts of hostile shape, for every reader of outside replies.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace hostile {

// Doubles what it has, so that a million parts take twenty appends.
inline std::string repeat(std::string_view part, std::size_t times) {
    if (times == 0) return {};
    const std::size_t size = part.size() * times;
    std::string out(part);
    out.reserve(size);
    while (out.size() < size) out.append(out, 0, std::min(out.size(), size - out.size()));
    return out;
}

inline std::string nestedArrays(std::size_t levels) { return repeat("[", levels) + repeat("]", levels); }
inline std::string nestedObjects(std::size_t levels) { return repeat("{\"k\":", levels) + "1" + repeat("}", levels); }

}  // namespace hostile

#pragma once
// JSON texts of hostile shape, for every reader of outside replies.
#include <cstddef>
#include <string>
#include <string_view>

namespace hostile {

inline std::string repeat(std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

inline std::string nestedArrays(std::size_t levels) { return repeat("[", levels) + repeat("]", levels); }
inline std::string nestedObjects(std::size_t levels) { return repeat("{\"k\":", levels) + "1" + repeat("}", levels); }

}  // namespace hostile

#pragma once
// Bytes that differ from block to block and from seed to seed, so that a
// misplaced, lost or repeated piece of a transfer shows.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string patternBytes(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace testsupport

#pragma once
// Eight bytes of a text tested at once: names are short, and a loop per
// byte costs more in mispredicted ends than in the work itself.
#include <cstdint>

namespace bl {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = kEveryByte << 7;

// The high bit of the first zero byte of `w`, and perhaps of later ones:
// non-zero exactly when `w` holds a zero byte.
inline std::uint64_t zeroBytes(std::uint64_t w) { return (w - kEveryByte) & ~w & kHighBits; }

// The high bit of each byte of `t` whose value is above `limit` (below
// 0x80), exactly: no byte carries into the next.
inline std::uint64_t bytesAbove(std::uint64_t t, unsigned limit) {
    return (((t & ~kHighBits) + kEveryByte * (0x7F - limit)) | t) & kHighBits;
}

}  // namespace bl

#pragma once
// Ordering many items by byte-string sort keys: radix passes over the bits
// where keys differ, so that items are rarely compared one with another and
// names with long shared beginnings cost no more than others.
#include <cstdint>
#include <string_view>
#include <vector>

namespace bl {

struct KeySpan {
    std::uint32_t start;   // offset in the key block
    std::uint32_t length;  // no zero bytes in a key
};

// Positions 0..n-1 by their keys, a key that begins another first; equal
// keys by the bytes of `names`, then by position. The key block must be
// readable for eight bytes past its last key.
std::vector<std::uint32_t> orderByKeys(const std::uint8_t* keys, const std::vector<KeySpan>& spans,
                                       const std::vector<std::string_view>& names);

}  // namespace bl

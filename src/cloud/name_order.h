#pragma once
// The order in which a file manager shows names: letter case ignored, runs of
// digits compared by their value (file2 before file10), accents breaking
// ties, real collation for every script; equal names finally compared byte
// by byte, so that the order is stable. It is the file browser's order
// (finder/lf_name_order.h), in the device's language, computed faster for
// many names at once.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

// -1, 0 or 1 as a comes before, with or after b.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Orders many names at once through precomputed sort keys: the positions of
// `names` in display order. With `groups` (one value below 255 per name),
// lower groups come first and each is ordered within itself.
std::vector<std::uint32_t> orderNames(const std::vector<std::string_view>& names,
                                      std::span<const std::uint8_t> groups = {});

}  // namespace bl

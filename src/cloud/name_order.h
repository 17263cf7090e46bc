#pragma once
// The order in which a file manager shows names: letter case ignored, runs of
// digits compared by their value (file2 before file10), accents breaking
// ties, real collation for every script; equal names finally compared byte
// by byte, so that the order is stable. It is the file browser's order
// (finder/lf_name_order.h), in the device's language, computed faster for
// many names at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

// Folders of fewer names than the first take their sort keys from the
// collator in every language; from the second on, from a table of its
// weights in every language (but for names it cannot weigh, which send the
// folder back to the collator). Between them it depends on how much the
// language's order tailors the root one.
inline constexpr std::size_t kCollatorKeysBelow = 1536;
inline constexpr std::size_t kTableKeysFrom = 16384;

// -1, 0 or 1 as a comes before, with or after b.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Orders many names at once through precomputed sort keys: the positions of
// `names` in display order. With `groups` (one value below 255 per name),
// lower groups come first and each is ordered within itself.
std::vector<std::uint32_t> orderNames(const std::vector<std::string_view>& names,
                                      std::span<const std::uint8_t> groups = {});

}  // namespace bl

#pragma once
// The folder tree that the embedded cloud serves when it is given none:
// files of several kinds and sizes, names with spaces, digits, accents and
// other scripts, a folder large enough to cross every service's paging, and
// one large file.
#include <cstdint>
#include <string>

#include "foundation/result.h"

namespace brimlet {

// "/Archive/Many" holds this many small files, "note 1.txt" onwards.
inline constexpr int kSampleManyCount = 3000;
// "/Archive/Large/large.bin": sparse, each mebibyte beginning with
// "MiB N\n" (N from 0), so that a part of it tells where it came from.
inline constexpr std::uint64_t kSampleLargeBytes = 64ull << 20;

// Fills the empty folder `root`.
foundation::Result<void> makeSampleTree(const std::string& root);

}  // namespace brimlet

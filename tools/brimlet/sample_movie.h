#pragma once
// The large video of the device's sample Documents, made at device set-up
// so that sending a big file as a link can be tried: 60 MB of varied bytes
// behind a QuickTime file's first boxes. Each byte follows from its offset
// alone, so a test can tell a copy's every byte without the device.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/result.h"

namespace brimlet {

inline constexpr const char* kSampleMoviePath = "/var/mobile/Documents/Holiday.mov";
inline constexpr std::uint64_t kSampleMovieBytes = 60'000'000;

// The `n` bytes of the movie from `offset` (both within the movie).
void sampleMovieBytes(std::uint64_t offset, char* out, std::size_t n);

// Writes the whole movie at the real path `path`, replacing what is there.
foundation::Result<void> writeSampleMovie(const std::string& path);

}  // namespace brimlet

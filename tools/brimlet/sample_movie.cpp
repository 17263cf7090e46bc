#include "brimlet/sample_movie.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "foundation/fd_io.h"

namespace brimlet {

namespace {

// A file-type box and the header of the media-data box that holds the rest.
constexpr unsigned char kHeader[] = {0, 0, 0,   20,  'f', 't', 'y',  'p',  'q',  't',  ' ', ' ', 0,   0,
                                     0, 0, 'q', 't', ' ', ' ', 0x03, 0x93, 0x86, 0xEC, 'm', 'd', 'a', 't'};
static_assert(kSampleMovieBytes - 20 == 0x039386EC);

// Eight bytes of the word at `index`: a counter through a 64-bit mixer, so
// that no block repeats another and none is compressible.
std::uint64_t word(std::uint64_t index) {
    std::uint64_t z = index * 0x9E3779B97F4A7C15ull + 0x6A09E667F3BCC909ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void sampleMovieBytes(std::uint64_t offset, char* out, std::size_t n) {
    std::uint64_t at = offset;
    const std::uint64_t end = offset + n;
    while (at < end) {
        if (at < sizeof kHeader) {
            *out++ = static_cast<char>(kHeader[at++]);
            continue;
        }
        if (at % 8 == 0 && end - at >= 8) {
            std::uint64_t w = word(at / 8);
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
            std::memcpy(out, &w, 8);
            out += 8;
            at += 8;
            continue;
        }
        const std::uint64_t w = word(at / 8);
        // Little-endian bytes of the word, from where `at` falls in it.
        for (unsigned b = static_cast<unsigned>(at % 8); b < 8 && at < end; ++b, ++at)
            *out++ = static_cast<char>(w >> (8 * b));
    }
}

foundation::Result<void> writeSampleMovie(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return foundation::Failure::fromErrno("cannot create " + path, errno);
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<char> block(kBlock);
    foundation::Result<void> r;
    for (std::uint64_t at = 0; at < kSampleMovieBytes && r; at += kBlock) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, kSampleMovieBytes - at));
        sampleMovieBytes(at, block.data(), n);
        auto written = foundation::writeAllAt(fd, std::string_view(block.data(), n), static_cast<off_t>(at));
        if (!written) r = written.error().withWhat("cannot write " + path);
    }
    ::close(fd);
    return r;
}

}  // namespace brimlet

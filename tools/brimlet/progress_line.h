#pragma once
// The line that `wait download` draws for a running download on a
// terminal: "Holiday.mov [########............] 40% 25.6 MB of 64.0 MB,
// 8.0 MB/s, 5 s left", sizes as the file browser writes them.
#include <cstdint>
#include <string>

namespace brimlet {

struct TransferSample {
    std::uint64_t received = 0;         // bytes of the file so far
    std::uint64_t expected = 0;         // its whole size; 0 when unknown
    std::uint64_t receivedAtStart = 0;  // what a resumed download already held when the clock started
    double elapsed = 0;                 // seconds since then
};

std::string progressLine(const std::string& name, const TransferSample& s);

}  // namespace brimlet

// The line that `wait download` redraws on a terminal for a running download.
#include <gtest/gtest.h>

#include "brimlet/progress_line.h"

namespace {

constexpr std::uint64_t MiB = 1 << 20;

TEST(ProgressLine, ShowsBarShareSizesRateAndTimeLeft) {
    const struct {
        brimlet::TransferSample sample;
        const char* line;
    } cases[] = {
        // Half of 64 MiB in four seconds: 8 MiB/s, four seconds to go.
        {{32 * MiB, 64 * MiB, 0, 4}, "Holiday.mov [##########..........] 50% 32.0 MB of 64.0 MB, 8.0 MB/s, 4 s left"},
        // Neither the bar nor the share rounds up to done; the time left does round up.
        {{64 * MiB - 1, 64 * MiB, 0, 10},
         "Holiday.mov [###################.] 99% 64.0 MB of 64.0 MB, 6.4 MB/s, 1 s left"},
        {{64 * MiB, 64 * MiB, 0, 8}, "Holiday.mov [####################] 100% 64.0 MB of 64.0 MB, 8.0 MB/s"},
        // A resumed download: its rate counts only what came since the clock started.
        {{48 * MiB, 64 * MiB, 40 * MiB, 2},
         "Holiday.mov [###############.....] 75% 48.0 MB of 64.0 MB, 4.0 MB/s, 4 s left"},
        // Slow enough for minutes and hours.
        {{0, 64 * MiB, 0, 1}, "Holiday.mov [....................] 0% 0 bytes of 64.0 MB, 0 bytes/s"},
        {{1024, 64 * MiB, 0, 1}, "Holiday.mov [....................] 0% 1.0 KB of 64.0 MB, 1.0 KB/s, 18 h 12 min left"},
        {{6 * MiB, 64 * MiB, 0, 60},
         "Holiday.mov [#...................] 9% 6.0 MB of 64.0 MB, 102.4 KB/s, 9 min 40 s left"},
        // Nothing timed yet: no rate to tell.
        {{0, 64 * MiB, 0, 0}, "Holiday.mov [....................] 0% 0 bytes of 64.0 MB"},
        // Unknown size: no share, no end.
        {{3 * MiB, 0, 0, 2}, "Holiday.mov [....................] 3.0 MB, 1.5 MB/s"},
        {{0, 0, 0, 2}, "Holiday.mov [....................] 0 bytes, 0 bytes/s"},
        // More than was listed is shown as the listed size.
        {{65 * MiB, 64 * MiB, 0, 8}, "Holiday.mov [####################] 100% 64.0 MB of 64.0 MB, 8.0 MB/s"},
        {{500, 1000, 0, 1}, "Holiday.mov [##########..........] 50% 500 bytes of 1000 bytes, 500 bytes/s, 1 s left"},
    };
    for (const auto& c : cases) EXPECT_EQ(brimlet::progressLine("Holiday.mov", c.sample), c.line);
}

}  // namespace

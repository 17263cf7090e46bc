#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "cloud/side_by_side.h"
#include "foundation/run_loop.h"

namespace {

// Work handed to the global queue from the queue's own workers, more of it
// than there are workers: each call still ends, both halves done once.
TEST(SideBySide, CallsFromEveryWorkerAtOnceAllEnd) {
    constexpr int kCalls = 12;
    std::atomic<int> ended{0};
    std::vector<int> sums(kCalls);
    for (int c = 0; c < kCalls; ++c)
        foundation::dispatchGlobalAsync([&, c] {
            int beside = 0, here = 0;
            bl::sideBySide(
                [&] {
                    for (int i = 1; i <= 100; ++i) beside += i;
                },
                [&] {
                    for (int i = 101; i <= 200; ++i) here += i;
                });
            sums[static_cast<std::size_t>(c)] = beside + here;
            ++ended;
        });
    foundation::drainGlobalQueue();
    EXPECT_EQ(ended.load(), kCalls);
    for (int s : sums) EXPECT_EQ(s, 20100);
}

// What either side throws reaches the caller, after both have ended.
TEST(SideBySide, FailuresOfEitherSideReachTheCaller) {
    for (bool besideFails : {true, false}) {
        std::atomic<bool> otherEnded{false};
        auto fail = [] { throw std::runtime_error("no room"); };
        auto finish = [&] { otherEnded = true; };
        EXPECT_THROW(besideFails ? bl::sideBySide(fail, finish) : bl::sideBySide(finish, fail), std::runtime_error);
        EXPECT_TRUE(otherEnded) << besideFails;
    }
}

}  // namespace

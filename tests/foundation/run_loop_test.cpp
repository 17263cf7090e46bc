/*
 * Drives the one main RunLoop on a virtual clock, so that delays of seconds pass without real
 * waiting. Work reaches the loop from the test's own thread, from global queue blocks and from
 * plain threads; the test then runs the loop and checks what ran, in which order and at what loop
 * time. Because the tests share that loop, the fixture prepares and empties it before each one.
 * Counters touched by background threads are atomic, while state changed only by blocks on the
 * main loop is plain.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/run_loop.h"

using namespace foundation;

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    // Draining comes last: by then the clock is virtual, so leftover delays cost no real time, and
    // this thread counts as the main one, which running the loop requires. Blocks left by an
    // earlier test would otherwise run inside the next.
    void SetUp() override {
        RunLoop::main().setClock(RunLoop::ClockKind::Virtual);
        RunLoop::main().adoptCurrentThread();
        RunLoop::main().runUntilIdle();
    }
};

TEST_F(RunLoopTest, DelayedBlocksRunInOrderOfDueTimeInVirtualTime) {
    auto& loop = RunLoop::main();
    std::vector<std::pair<int, double>> ran;
    // Times are compared relative to this reading, so it does not matter where the loop's clock
    // stands when the test starts.
    double t0 = loop.now();
    // The blocks are submitted as 3, 1, 0, 2, so running them in submission order would fail. A
    // block's tag is both its expected position and its due time in tenths: tag 2 must run third,
    // at 0.2.
    dispatchAfter(0.3, [&] { ran.push_back({3, loop.now() - t0}); });
    dispatchAfter(0.1, [&] { ran.push_back({1, loop.now() - t0}); });
    dispatchMainAsync([&] { ran.push_back({0, loop.now() - t0}); });
    dispatchAfter(0.2, [&] { ran.push_back({2, loop.now() - t0}); });
    EXPECT_TRUE(loop.runUntilIdle());
    ASSERT_EQ(ran.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ran[i].first, i);
        EXPECT_NEAR(ran[i].second, 0.1 * i, 1e-9);
    }
}

TEST_F(RunLoopTest, RunForAdvancesExactlyThatMuchAndLeavesLaterWork) {
    auto& loop = RunLoop::main();
    int count = 0;
    double t0 = loop.now();
    dispatchAfter(0.5, [&] { ++count; });
    dispatchAfter(2.0, [&] { ++count; });
    // Runs the block due at 0.5 and then moves the clock on to 1.0, although nothing is due there.
    // The block due at 2.0 stays queued.
    loop.runFor(1.0);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(loop.now() - t0, 1.0, 1e-9);
    // Also needed so that the later block does not outlive count, which it holds by reference.
    loop.runUntilIdle();
    EXPECT_EQ(count, 2);
}

TEST_F(RunLoopTest, CancelledBlocksNeverRun) {
    bool ran = false;
    auto id = RunLoop::main().post([&] { ran = true; }, 0.1);
    RunLoop::main().cancel(id);
    // Idling would carry the clock past 0.1 and run the block if it were still queued.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopTest, GlobalQueueWorkIsWaitedForAndPostsBackToMain) {
    std::atomic<int> background{0};
    int onMain = 0;
    for (int i = 0; i < 8; ++i)
        dispatchGlobalAsync([&] {
            ++background;
            dispatchMainAsync([&] {
                EXPECT_TRUE(RunLoop::main().isMainThread());
                ++onMain;
            });
        });
    // No drain comes first: the loop itself has to wait for unfinished global blocks, or it could
    // return before a worker has posted its block back.
    EXPECT_TRUE(RunLoop::main().runUntilIdle());
    EXPECT_EQ(background.load(), 8);
    EXPECT_EQ(onMain, 8);
}

TEST_F(RunLoopTest, RunUntilIdleStopsAtItsLimit) {
    int ticks = 0;
    bool stop = false;
    // Queues itself again one virtual second later until stop is set, so the loop cannot become
    // idle by itself.
    std::function<void()> tick = [&] {
        ++ticks;
        if (!stop) dispatchAfter(1.0, tick);
    };
    dispatchAfter(1.0, tick);
    // Ticks fall at 1, 2 and so on up to 10. The eleventh, due at 11, lies beyond the limit of
    // 10.5, and the false result says that work is left.
    EXPECT_FALSE(RunLoop::main().runUntilIdle(10.5));
    EXPECT_EQ(ticks, 10);
    // The pending tick now runs without queueing another, which empties the loop before the locals
    // it refers to go away.
    stop = true;
    EXPECT_TRUE(RunLoop::main().runUntilIdle());
}

// A block that throws is reported with where it was submitted, and the queue
// goes on: later blocks run, the drain and the loop's idle wait both end.
TEST_F(RunLoopTest, AThrowingGlobalBlockIsReportedWithItsOriginAndTheQueueGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> block;
        const char* reported;
    };
    const Case cases[] = {
        {"std exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"other exception", [] { throw 42; }, "not a std::exception"},
    };
    for (const Case& c : cases) {
        std::atomic<int> after{0};
        testing::internal::CaptureStderr();
        // Must stay directly above the dispatch, as the report is expected to name that very line.
        const int line = __LINE__ + 1;
        dispatchGlobalAsync(c.block);
        for (int i = 0; i < 4; ++i) dispatchGlobalAsync([&] { ++after; });
        // The worker reports from its own thread, so the captured text is read only after both
        // waits.
        drainGlobalQueue();
        EXPECT_TRUE(RunLoop::main().runUntilIdle(5)) << c.name << ": the loop still waits for the block";
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(after.load(), 4) << c.name;
        // A block that throws must still be taken off the count of outside work, or later idle
        // waits would be held up by it.
        EXPECT_EQ(RunLoop::main().outsideWork(), 0) << c.name;
        EXPECT_NE(err.find(std::string("run_loop_test.cpp:") + std::to_string(line)), std::string::npos)
            << c.name << ": " << err;
        EXPECT_NE(err.find(c.reported), std::string::npos) << c.name << ": " << err;
    }
}

// Blocks that wait for one another all run at once, up to the queue's
// width: none waits behind a busy worker while fewer than four exist.
TEST_F(RunLoopTest, FourGlobalBlocksRunSideBySide) {
    std::atomic<int> started{0};
    std::atomic<int> sawAll{0};
    for (int i = 0; i < 4; ++i)
        dispatchGlobalAsync([&] {
            ++started;
            // Real time, since these threads do not follow the loop's virtual clock. The limit
            // turns a queue that is too narrow into a failure instead of a hang: with three
            // workers, the first block to give up sees 3 started, and sawAll ends below 4.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (started.load() < 4 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (started.load() == 4) ++sawAll;
        });
    drainGlobalQueue();
    EXPECT_EQ(sawAll.load(), 4);
}

// Running the loop or setting its clock from a background thread ends the
// process naming the call; the same calls from the main thread are fine.
TEST_F(RunLoopTest, BackgroundLoopRunsFailNamingTheOperation) {
#ifdef NDEBUG
    GTEST_SKIP() << "release builds leave the main-thread check out";
#else
    // This style runs the test binary afresh for the child process instead of continuing from a
    // bare fork, which matters because earlier tests have already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Operation {
        const char* name;
        std::function<void(RunLoop&)> call;
    };
    const std::vector<Operation> ops = {
        {"RunLoop::runOnce", [](RunLoop& l) { l.runOnce(); }},
        {"RunLoop::runUntilIdle", [](RunLoop& l) { l.runUntilIdle(1); }},
        {"RunLoop::runFor", [](RunLoop& l) { l.runFor(0.1); }},
        {"RunLoop::runUntil", [](RunLoop& l) { l.runUntil([] { return true; }, 1); }},
        {"RunLoop::setClock", [](RunLoop& l) { l.setClock(RunLoop::ClockKind::Virtual); }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        op.call(RunLoop::main());  // fine here, on the main thread
        // The thread is created inside the statement so that it exists in the child process, which
        // is the one that has to die.
        EXPECT_DEATH(
            {
                std::thread t([&] { op.call(RunLoop::main()); });
                t.join();
            },
            std::string(op.name) + " called off the main thread");
    }
#endif
}

// What other threads hand to the main loop stays open to them: posting,
// cancelling, outside work and sources.
TEST_F(RunLoopTest, BackgroundThreadsPostCancelAndAddSources) {
    auto& loop = RunLoop::main();
    std::vector<int> ran;
    std::atomic<int> polled{0};
    // The thread is joined before the loop runs, so the order depends on due times alone: 1 at
    // once, 3 at 0.1, 4 at 0.2. The vector needs no lock because the blocks that fill it run on
    // the loop's thread.
    std::thread t([&] {
        loop.post([&] { ran.push_back(1); });
        const auto dropped = loop.post([&] { ran.push_back(2); }, 0.5);
        loop.cancel(dropped);
        // Begin and end must pair up, or the loop would go on counting work as pending.
        loop.beginOutsideWork();
        loop.post([&] { ran.push_back(3); }, 0.1);
        loop.endOutsideWork();
        const auto source = loop.addSource([&](double) {
            ++polled;
            return false;
        });
        // source is captured by value because it is a local of the thread's function, which has
        // returned by the time this block runs.
        loop.post(
            [&, source] {
                ran.push_back(4);
                // Removes the source from another thread while the loop is busy in this block. The
                // join would hang if removal had to wait for the block to finish.
                std::thread([&, source] { loop.removeSource(source); }).join();
            },
            0.2);
    });
    t.join();
    EXPECT_TRUE(loop.runUntilIdle());
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    EXPECT_GT(polled.load(), 0);
    const int pollsAfterRemoval = polled.load();
    // Gives the loop something to run, so a source that was still registered could be polled again
    // and raise the count.
    loop.post([] {});
    EXPECT_TRUE(loop.runUntilIdle());
    EXPECT_EQ(polled.load(), pollsAfterRemoval);
}

}  // namespace

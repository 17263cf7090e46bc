#pragma once
// The main run loop (the main thread), the main queue, a global concurrent
// queue and delayed blocks. The loop runs on a real clock for interactive use
// or on a virtual clock for tests and scripts: virtual time moves only when
// asked to, so nothing sleeps.
//
// Running the loop and setting its clock belong to the main thread (debug
// builds end the process naming the call made from elsewhere); posting,
// cancelling, outside work and sources may come from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {

using Block = std::function<void()>;

class RunLoop {
public:
    enum class ClockKind { Real, Virtual };

    static RunLoop& main();

    // The thread that runs the loop; the first caller of run*() by default.
    void adoptCurrentThread();
    bool isMainThread() const;

    void setClock(ClockKind kind);
    ClockKind clock() const { return clock_; }
    // Seconds on the loop's clock since it started.
    double now() const;

    // From any thread: run `block` on the loop, after `delay` seconds.
    // Returns an id that cancel() takes.
    std::uint64_t post(Block block, double delay = 0);
    void cancel(std::uint64_t id);

    // Runs what is due now, once; returns how many blocks ran.
    int runOnce();
    // Runs until nothing is pending: due blocks, delayed blocks (advancing
    // virtual time to each), and work that background tasks and outside
    // sources (network) still owe to the loop. Bounded by `limit` seconds of
    // loop time; returns false when the limit was reached with work left.
    bool runUntilIdle(double limit = 600);
    // Runs for `seconds` of loop time.
    void runFor(double seconds);
    // Runs until `done` answers true or `limit` seconds of loop time pass.
    bool runUntil(const std::function<bool()>& done, double limit = 60);

    // Work outside the loop that will post to it (network transfers,
    // background tasks) holds a busy count, so runUntilIdle waits for it.
    void beginOutsideWork();
    void endOutsideWork();
    int outsideWork() const;

    // Outside sources that the loop must poll while it waits (the HTTP client
    // driving its transfers). `poll` gets the longest time it may block in
    // seconds and returns true when it did something.
    std::uint64_t addSource(std::function<bool(double maxWait)> poll);
    void removeSource(std::uint64_t id);

private:
    RunLoop() = default;
    struct Timer {
        double due;
        std::uint64_t id;
        Block block;
    };
    bool runDue();
    bool pollSources(double maxWait);
    double nextDue() const;  // lock held; infinity when none

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::pair<double, std::uint64_t>, Block> timers_;
    std::map<std::uint64_t, std::pair<double, std::uint64_t>> index_;
    std::uint64_t nextId_ = 1;
    std::atomic<ClockKind> clock_{ClockKind::Real};
    std::atomic<double> virtualNow_{0};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::thread::id thread_{};
    int outside_ = 0;
    std::map<std::uint64_t, std::function<bool(double)>> sources_;
    std::uint64_t nextSource_ = 1;
};

// dispatch-style helpers
void dispatchMainAsync(Block block);
void dispatchAfter(double seconds, Block block);
// Where a block was submitted: the submitter's file, line and function.
struct BlockOrigin {
    const char* file = "";
    unsigned line = 0;
    const char* function = "";
};
// The global concurrent queue of default priority: blocks run on worker
// threads; each is outside work of the main loop until it ends. A block that
// throws is reported on standard error with the place it was submitted from
// (the defaults take the caller's).
void dispatchGlobalAsync(Block block, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                         const char* function = __builtin_FUNCTION());
// Waits until every block given to the global queue has ended (for tools
// and tests that stop the process).
void drainGlobalQueue();

}  // namespace foundation

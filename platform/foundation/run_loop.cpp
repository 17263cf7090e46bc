/*
 * Runs blocks by due time on one thread, and others on up to four detached worker threads. Timers,
 * sources and the outside-work count share one mutex; blocks and polls run with it released, so
 * they may call back into the loop. runUntil is the engine under runUntilIdle and runFor: it runs
 * what is due, polls the sources, then waits or moves the virtual clock to the next timer. A block
 * on the global queue counts as outside work from submission until it ends, so the loop does not
 * look idle meanwhile.
 */
#include "foundation/run_loop.h"

#include <cstdio>
#include <deque>
#include <exception>
#include <limits>

#include "foundation/main_thread.h"

namespace foundation {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kOutsidePoll = 0.005;  // seconds of real time per wait for outside work
}  // namespace

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // lives for the whole process
    return *loop;
}

void RunLoop::adoptCurrentThread() {
    std::lock_guard<std::mutex> g(mutex_);
    thread_ = std::this_thread::get_id();
}

bool RunLoop::isMainThread() const {
    std::lock_guard<std::mutex> g(mutex_);
    // Until a thread is adopted, each thread passes as the main one, so the clock can be set
    // before the loop first runs.
    return thread_ == std::thread::id{} || thread_ == std::this_thread::get_id();
}

void RunLoop::setClock(ClockKind kind) {
    assertMainThread("RunLoop::setClock");
    std::lock_guard<std::mutex> g(mutex_);
    clock_ = kind;
}

// Takes no lock, because post(), runDue() and runOnce() call it while holding mutex_, which is not
// recursive.
double RunLoop::now() const {
    if (clock_ == ClockKind::Virtual) return virtualNow_.load();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::uint64_t RunLoop::post(Block block, double delay) {
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> g(mutex_);
        id = nextId_++;
        // The key is due time, then id, so blocks due at the same moment run in posting order: at
        // virtual time 2.0, posts 7 and 8 with delay 1 get (3.0, 7) and (3.0, 8). A negative delay
        // counts as none.
        double due = now() + (delay > 0 ? delay : 0);
        timers_.emplace(std::make_pair(due, id), std::move(block));
        index_.emplace(id, std::make_pair(due, id));
    }
    wake_.notify_all();
    return id;
}

void RunLoop::cancel(std::uint64_t id) {
    // Declared before the lock, so it is destroyed after the unlock: releasing what the block
    // captured may call back into the loop, which would deadlock under mutex_.
    Block dropped;
    std::lock_guard<std::mutex> g(mutex_);
    auto it = index_.find(id);
    if (it == index_.end()) return;
    auto t = timers_.find(it->second);
    if (t != timers_.end()) {
        dropped = std::move(t->second);
        timers_.erase(t);
    }
    index_.erase(it);
}

double RunLoop::nextDue() const { return timers_.empty() ? kInf : timers_.begin()->first.first; }

// Takes one block at a time and reads the clock again before each, so a block posted without delay
// by a running block still runs in this call.
bool RunLoop::runDue() {
    bool ran = false;
    for (;;) {
        Block b;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (thread_ == std::thread::id{}) thread_ = std::this_thread::get_id();
            if (timers_.empty() || timers_.begin()->first.first > now()) break;
            auto it = timers_.begin();
            index_.erase(it->first.second);
            b = std::move(it->second);
            timers_.erase(it);
        }
        b();
        ran = true;
    }
    return ran;
}

int RunLoop::runOnce() {
    assertMainThread("RunLoop::runOnce");
    int n = 0;
    // Count the blocks due right now; blocks they post run next time.
    std::vector<Block> due;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (thread_ == std::thread::id{}) thread_ = std::this_thread::get_id();
        double t = now();
        while (!timers_.empty() && timers_.begin()->first.first <= t) {
            auto it = timers_.begin();
            index_.erase(it->first.second);
            due.push_back(std::move(it->second));
            timers_.erase(it);
        }
    }
    for (auto& b : due) {
        b();
        ++n;
    }
    pollSources(0);
    return n;
}

// Works on a copy of the sources, so a poll may add or remove some. The wait is shared out: 0.05 s
// over two sources gives 0.025 s each. With no sources the division is never reached.
bool RunLoop::pollSources(double maxWait) {
    std::vector<std::function<bool(double)>> sources;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto& [id, s] : sources_) sources.push_back(s);
    }
    bool did = false;
    // The |= does not short-circuit, so each source gets its turn even after one reported work.
    for (auto& s : sources) did |= s(maxWait / static_cast<double>(sources.size()));
    return did;
}

void RunLoop::beginOutsideWork() {
    std::lock_guard<std::mutex> g(mutex_);
    ++outside_;
}

void RunLoop::endOutsideWork() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        --outside_;
    }
    wake_.notify_all();
}

int RunLoop::outsideWork() const {
    std::lock_guard<std::mutex> g(mutex_);
    return outside_;
}

std::uint64_t RunLoop::addSource(std::function<bool(double)> poll) {
    std::lock_guard<std::mutex> g(mutex_);
    std::uint64_t id = nextSource_++;
    sources_.emplace(id, std::move(poll));
    return id;
}

void RunLoop::removeSource(std::uint64_t id) {
    std::function<bool(double)> dropped;
    std::lock_guard<std::mutex> g(mutex_);
    auto it = sources_.find(id);
    if (it != sources_.end()) {
        dropped = std::move(it->second);
        sources_.erase(it);
    }
}

// True when `done` holds or, without a `done`, when nothing is left to run. A pass that did any
// work starts over, so the loop waits only when it has nothing to do.
bool RunLoop::runUntil(const std::function<bool()>& done, double limit) {
    assertMainThread("RunLoop::runUntil");
    double end = now() + limit;
    auto realEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    for (;;) {
        if (done && done()) return true;
        bool did = runDue();
        did |= pollSources(0);
        if (did) continue;
        if (done && done()) return true;
        double due;
        int outside;
        bool hasSources;
        {
            std::lock_guard<std::mutex> g(mutex_);
            due = nextDue();
            outside = outside_;
            hasSources = !sources_.empty();
        }
        // The limit holds in real time too: waiting for outside work does not move a virtual
        // clock, so `end` alone would not stop that wait.
        if (std::chrono::steady_clock::now() > realEnd) return false;
        if (outside > 0) {
            // Background threads or the network still owe the loop work;
            // it arrives in real time, whatever the loop's clock.
            if (clock_ == ClockKind::Real || due > now()) {
                if (hasSources) {
                    pollSources(kOutsidePoll);
                } else {
                    std::unique_lock<std::mutex> g(mutex_);
                    wake_.wait_for(g, std::chrono::duration<double>(kOutsidePoll));
                }
            }
            // A virtual clock goes on to its next timer even while outside work is open: with now
            // 0, end 10 and a block due at 3, it waits up to 5 ms, then moves to 3.
            if (clock_ == ClockKind::Real || due > end || due == kInf) continue;
        }
        if (due == kInf) return !done;  // nothing left to run
        if (due > end) {
            // Time stops at the limit and the later timer stays queued: with now 0, limit 5 and a
            // block due at 8, the clock ends at 5.
            if (clock_ == ClockKind::Virtual) virtualNow_ = std::max(virtualNow_.load(), end);
            return false;
        }
        if (clock_ == ClockKind::Virtual) {
            std::lock_guard<std::mutex> g(mutex_);
            if (due > virtualNow_) virtualNow_ = due;
        } else {
            // Waits in slices of at most 50 ms, so `done` and the sources are looked at again even
            // if no post wakes the loop.
            double wait = due - now();
            if (wait > 0) {
                if (hasSources) {
                    pollSources(std::min(wait, 0.05));
                } else {
                    std::unique_lock<std::mutex> g(mutex_);
                    wake_.wait_for(g, std::chrono::duration<double>(std::min(wait, 0.05)));
                }
            }
        }
    }
}

bool RunLoop::runUntilIdle(double limit) {
    assertMainThread("RunLoop::runUntilIdle");
    return runUntil(nullptr, limit);
}

void RunLoop::runFor(double seconds) {
    assertMainThread("RunLoop::runFor");
    double end = now() + seconds;
    if (clock_ == ClockKind::Virtual) {
        runUntil(nullptr, seconds);
        // runUntil returns early once nothing is pending, so the rest of the interval is added
        // here: from 2.0 for 5 seconds with one block due at 4.0, it returns at 4.0 and the clock
        // then goes to 7.0.
        if (virtualNow_.load() < end) virtualNow_ = end;
        runDue();
        return;
    }
    runUntil([&] { return now() >= end; }, seconds);
    // Idle before the end: keep serving the loop in real time until then.
    while (now() < end) {
        runDue();
        if (!pollSources(std::min(0.05, end - now()))) {
            std::unique_lock<std::mutex> g(mutex_);
            wake_.wait_for(g, std::chrono::duration<double>(std::min(0.05, std::max(0.0, end - now()))));
        }
    }
    runDue();
}

void dispatchMainAsync(Block block) { RunLoop::main().post(std::move(block)); }
void dispatchAfter(double seconds, Block block) { RunLoop::main().post(std::move(block), seconds); }

namespace {

class GlobalQueue {
public:
    static GlobalQueue& shared() {
        static GlobalQueue* q = new GlobalQueue();  // workers live for the process
        return *q;
    }
    void async(Block b, BlockOrigin origin) {
        // Counted before a worker can see the block, so the matching endOutsideWork() cannot come
        // first.
        RunLoop::main().beginOutsideWork();
        {
            std::lock_guard<std::mutex> g(mutex_);
            queue_.push_back({std::move(b), origin});
            ++pending_;
            // Every queued block needs an idle worker: an idle one may be
            // about to take an earlier block.
            if (queue_.size() > idle_ && workers_.size() < kMaxWorkers) {
                // Starting a thread can throw. If a worker exists, the block stays queued for it;
                // otherwise the submission is undone and the caller gets the exception. The lock
                // is held since the push, so pop_back() removes this very block.
                try {
                    workers_.emplace_back([this] { work(); });
                    workers_.back().detach();
                } catch (...) {
                    // With no worker at all the block would never run.
                    if (workers_.empty()) {
                        queue_.pop_back();
                        --pending_;
                        RunLoop::main().endOutsideWork();
                        throw;
                    }
                }
            }
        }
        cv_.notify_one();
    }
    // Must not be called from a block on this queue: that block stays pending until it returns, so
    // the wait would never end.
    void drain() {
        std::unique_lock<std::mutex> g(mutex_);
        done_.wait(g, [this] { return pending_ == 0; });
    }

private:
    struct Task {
        Block block;
        BlockOrigin origin;
    };
    static constexpr std::size_t kMaxWorkers = 4;

    // A block that throws is that block's failure, not the process's: say
    // where it came from and go on with the next one.
    static void run(Task& t) {
        try {
            t.block();
        } catch (const std::exception& e) {
            report(t.origin, e.what());
        } catch (...) {
            report(t.origin, "an exception that is not a std::exception");
        }
        // Done before work() lowers the counts, so drain() returns only once the captures are gone
        // too.
        try {
            t.block = nullptr;  // what the block captured is released here
        } catch (...) {
            report(t.origin, "an exception while releasing the block");
        }
    }
    static void report(const BlockOrigin& origin, const char* what) {
        std::fprintf(stderr, "global queue: the block from %s:%u (%s) threw: %s\n", origin.file, origin.line,
                     origin.function, what);
    }
    void work() {
        for (;;) {
            Task t;
            {
                std::unique_lock<std::mutex> g(mutex_);
                ++idle_;
                cv_.wait(g, [this] { return !queue_.empty(); });
                --idle_;
                t = std::move(queue_.front());
                queue_.pop_front();
            }
            run(t);
            {
                std::lock_guard<std::mutex> g(mutex_);
                --pending_;
            }
            done_.notify_all();
            // Comes after the block has posted its results, so runUntilIdle finds them queued when
            // the count drops.
            RunLoop::main().endOutsideWork();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_, done_;
    std::deque<Task> queue_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    // Blocks queued or running; an empty queue_ alone would not show that the last ones have
    // ended.
    std::size_t pending_ = 0;
};

}  // namespace

void dispatchGlobalAsync(Block block, const char* file, unsigned line, const char* function) {
    // Only the pointers are kept, so strings passed explicitly must live until the block has
    // ended.
    GlobalQueue::shared().async(std::move(block), BlockOrigin{file, line, function});
}
void drainGlobalQueue() { GlobalQueue::shared().drain(); }

}  // namespace foundation

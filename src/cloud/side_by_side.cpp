#include "cloud/side_by_side.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "foundation/run_loop.h"

namespace bl {

namespace {

// What the caller and the worker share: whichever takes the work first
// runs it. The worker holds it past the caller's return, so the work
// itself is only reached by one that took it while the caller waits.
struct Handoff {
    std::atomic<bool> taken{false};
    const std::function<void()>* work = nullptr;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;           // guarded by mutex
    std::exception_ptr failure;  // written before done
};

std::exception_ptr runCaught(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

void sideBySide(const std::function<void()>& beside, const std::function<void()>& here) {
    auto handoff = std::make_shared<Handoff>();
    handoff->work = &beside;
    try {
        foundation::dispatchGlobalAsync([handoff] {
            if (handoff->taken.exchange(true)) return;  // the caller ran it
            std::exception_ptr failure = runCaught(*handoff->work);
            {
                std::lock_guard lock(handoff->mutex);
                handoff->failure = failure;
                handoff->done = true;
            }
            handoff->ended.notify_one();
        });
    } catch (...) {
        // No worker to be had: both run here.
    }
    std::exception_ptr failure = runCaught(here);
    std::exception_ptr besideFailure;
    if (!handoff->taken.exchange(true)) {
        besideFailure = runCaught(beside);
    } else {
        std::unique_lock lock(handoff->mutex);
        handoff->ended.wait(lock, [&] { return handoff->done; });
        besideFailure = handoff->failure;
    }
    if (failure) std::rethrow_exception(failure);
    if (besideFailure) std::rethrow_exception(besideFailure);
}

}  // namespace bl

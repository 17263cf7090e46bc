#pragma once
// Where serve's HTTP threads meet the device's main thread. HTTP threads
// hand over script lines and wait (bounded) for what they printed; only the
// main thread runs them and draws the screen, and it publishes each new
// picture of the screen and the log of actions for the threads to read.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace brimlet::serve {

struct ActionOutcome {
    std::string output;  // printed by the action, whether it worked or not
    foundation::Result<void> result;
};

struct LogEntry {
    std::uint64_t number = 0;  // 1, 2, ... in the order the actions ran
    std::string line, output, error;
};

struct Frame {
    std::uint64_t number = 0;  // grows whenever the picture changes
    std::string png;
    int width = 0, height = 0;  // points: the device's real size
};

class DeviceDesk {
public:
    // --- any thread ---
    // Hands the line to the main thread and answers what it did; fails as
    // "the device is still busy" when it has not run within `limit` (it
    // still runs later), or at once when the desk is closed.
    foundation::Result<ActionOutcome> submit(std::string line, std::chrono::milliseconds limit);
    Frame frame() const;
    // The entries after `after`, oldest first.
    std::vector<LogEntry> logAfter(std::uint64_t after) const;
    // Wakes every waiter; later submissions fail at once.
    void close();

    // --- main thread ---
    // Waits up to `wait` for a line and runs it through `run`; false when
    // none came.
    bool serveOne(std::chrono::milliseconds wait, const std::function<ActionOutcome(const std::string&)>& run);
    // Keeps the picture when its bytes differ from the last one.
    void publish(std::string png, int width, int height);
    // Records an action run on the main thread without a submitter.
    void record(const std::string& line, const ActionOutcome& outcome);

private:
    struct Pending {
        std::string line;
        std::optional<ActionOutcome> outcome;
    };
    mutable std::mutex mutex_;
    std::condition_variable arrived_, finished_;
    std::deque<std::shared_ptr<Pending>> pending_;
    bool closed_ = false;
    Frame frame_;
    std::deque<LogEntry> log_;
    std::uint64_t logged_ = 0;
};

}  // namespace brimlet::serve

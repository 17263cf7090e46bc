/*
 * Submitters and the main thread meet here through one mutex and two condition variables: submit()
 * queues a line and sleeps on finished_, while serveOne() sleeps on arrived_, runs the line, logs
 * it and hands the outcome back. The picture and the log lie under the same mutex and are given
 * out as copies, so readers keep nothing locked.
 */
#include "brimlet/serve/device_desk.h"

namespace brimlet::serve {

namespace {
constexpr std::size_t kLogKept = 500;
}

// The queue and the submitter share the Pending, so a line whose submitter gave up can still run
// and store its outcome. An outcome already stored wins over a closed desk.
foundation::Result<ActionOutcome> DeviceDesk::submit(std::string line, std::chrono::milliseconds limit) {
    auto p = std::make_shared<Pending>();
    p->line = std::move(line);
    std::unique_lock<std::mutex> g(mutex_);
    if (closed_) return foundation::Failure{"the device has stopped"};
    pending_.push_back(p);
    arrived_.notify_one();
    finished_.wait_for(g, limit, [&] { return p->outcome.has_value() || closed_; });
    if (p->outcome) return *p->outcome;
    if (closed_) return foundation::Failure{"the device has stopped"};
    return foundation::Failure{"the device is still busy"};
}

Frame DeviceDesk::frame() const {
    std::lock_guard<std::mutex> g(mutex_);
    return frame_;
}

std::vector<LogEntry> DeviceDesk::logAfter(std::uint64_t after) const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<LogEntry> out;
    for (const auto& e : log_)
        if (e.number > after) out.push_back(e);
    return out;
}

void DeviceDesk::close() {
    std::lock_guard<std::mutex> g(mutex_);
    closed_ = true;
    arrived_.notify_all();
    finished_.notify_all();
}

// Lines queued before close() still run, since only an empty queue ends the wait with false.
bool DeviceDesk::serveOne(std::chrono::milliseconds wait, const std::function<ActionOutcome(const std::string&)>& run) {
    std::shared_ptr<Pending> p;
    {
        std::unique_lock<std::mutex> g(mutex_);
        arrived_.wait_for(g, wait, [&] { return !pending_.empty() || closed_; });
        if (pending_.empty()) return false;
        p = pending_.front();
        pending_.pop_front();
    }
    // Runs without the mutex, so other threads can queue lines and read the picture meanwhile.
    // record() locks the mutex itself, so it must come before the lock below; the log then has the
    // entry when the submitter wakes.
    ActionOutcome outcome = run(p->line);
    record(p->line, outcome);
    std::lock_guard<std::mutex> g(mutex_);
    p->outcome = std::move(outcome);
    finished_.notify_all();
    return true;
}

void DeviceDesk::publish(std::string png, int width, int height) {
    std::lock_guard<std::mutex> g(mutex_);
    // The same picture keeps its number, so a reader can tell from the number alone whether to
    // fetch it again.
    if (png == frame_.png && width == frame_.width && height == frame_.height) return;
    frame_.png = std::move(png);
    frame_.width = width;
    frame_.height = height;
    ++frame_.number;
}

void DeviceDesk::record(const std::string& line, const ActionOutcome& outcome) {
    std::lock_guard<std::mutex> g(mutex_);
    log_.push_back({++logged_, line, outcome.output, foundation::errorText(outcome.result)});
    while (log_.size() > kLogKept) log_.pop_front();
}

}  // namespace brimlet::serve

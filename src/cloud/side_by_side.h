#pragma once
// Two pieces of work at once, for large listings.
#include <functional>

namespace bl {

// Runs `beside` on the global concurrent queue while `here` runs on this
// thread, and returns when both have ended; what either throws is thrown
// here after. When no worker has taken `beside` up by the time `here`
// ends, it runs here, so that a busy queue costs time, never a wait on
// itself. The two must not touch the same data.
void sideBySide(const std::function<void()>& beside, const std::function<void()>& here);

}  // namespace bl

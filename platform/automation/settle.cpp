/*
 * Runs the main loop until no block is due, nothing animates and no asynchronous request is in
 * flight, or until time is up. Each pass drains the due blocks, then finishes, drains again or
 * waits for the movement to end.
 */
#include "automation/settle.h"

#include "foundation/http/url_connection.h"
#include "foundation/run_loop.h"
#include "uikit/animation/animation.h"

namespace automation {

using foundation::Failure;
using foundation::Result;

namespace {

int requests() { return foundation::NSURLConnection::asynchronousRequestsInFlight(); }

bool moving() { return uikit::animation::anyInFlight() > 0 || requests() > 0; }

// Runs the blocks that are due now, and those they make due now; false when
// they keep coming.
bool runReady(foundation::RunLoop& loop, int& ran) {
    // The cap stops a block that keeps posting itself from holding the caller forever.
    for (int round = 0; round < 10000; ++round) {
        int n = loop.runOnce();
        if (n == 0) return true;
        ran += n;
    }
    return false;
}

std::string busyText() {
    std::string out;
    for (auto& what : uikit::animation::inFlight()) out += (out.empty() ? "" : ", ") + what;
    if (int n = requests(); n > 0)
        out += (out.empty() ? "" : ", ") +
               (n == 1 ? std::string("a network request") : std::to_string(n) + " network requests");
    return out.empty() ? std::string("blocks that keep coming on the main loop") : out;
}

}  // namespace

Result<void> settle(double limit) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    for (;;) {
        int ran = 0;
        if (!runReady(loop, ran)) break;
        if (!moving()) {
            // Success needs a pass that ran nothing: after a pass with 3 blocks, another must come
            // back with 0.
            if (ran == 0) return {};
            continue;  // what ran may have started something
        }
        // Each wait gets only what remains: with a limit of 10 and 4 seconds gone, 6.
        double left = limit - (loop.now() - start);
        if (left <= 0 || !loop.runUntil([] { return !moving(); }, left)) break;
    }
    return Failure{"the screen is still busy after " + std::to_string(int(limit)) + " s: " + busyText()};
}

}  // namespace automation

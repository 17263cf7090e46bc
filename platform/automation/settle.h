#pragma once
// Before acting, a user waits for the screen to settle; so does every action
// here, as UI test tools do: no animation running, no presentation,
// dismissal or push in flight, and no block due on the main run loop.
// Only time that must pass (a download, a server's answer) needs `wait`.
#include "automation/automation.h"

namespace automation {

// Runs the main loop until the screen has settled, at most `limit` seconds
// of loop time; the error names what is still busy.
foundation::Result<void> settle(double limit = 10);

}  // namespace automation

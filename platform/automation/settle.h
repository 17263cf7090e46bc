#pragma once
// Before acting, a user waits for the screen to settle; so does every action
// here, as UI test tools do: no animation running, no presentation,
// dismissal or push in flight, no block due on the main run loop, and no
// request in flight whose answer completes into the main loop (a listing, a
// sign-in). Only time that must pass (a download, a timer) needs `wait`:
// a streaming transfer may run for minutes and would hold every action.
#include "automation/automation.h"

namespace automation {

// Runs the main loop until the screen has settled, at most `limit` seconds
// of loop time; the error names what is still busy.
foundation::Result<void> settle(double limit = 10);

}  // namespace automation

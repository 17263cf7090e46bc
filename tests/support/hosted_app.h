#pragma once
// The mail host launched as the device launches it, with Brimlet's hooks in
// place, for tests that drive its screens in this process.
#include <string>

namespace testing_support {

// Makes a fresh device below `root`, launches the host on it (with or
// without the activity class), installs the hooks under test settings,
// puts the main loop on its virtual clock and starts the mail application.
// Returns what went wrong, or "" when all went well.
std::string launchHostedApp(const std::string& root, bool withActivity = true);

}  // namespace testing_support

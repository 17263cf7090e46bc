#pragma once
// The library's start: read the start-up settings below the device root (as
// the platform resolves it) and install the hook table.
#include "foundation/result.h"
#include "startup/settings.h"

namespace bl {

// Reads the settings file and installs the hooks. A missing or incomplete
// file installs nothing and says so once on standard error. Returns whether
// the hooks were installed. Runs once per process.
bool start();

// Hands the client credentials and service hosts to the cloud service table.
// Fails with why the hosts were refused; nothing is handed over then.
foundation::Result<void> applyCloudSettings(const StartupSettings& settings);

}  // namespace bl

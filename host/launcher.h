#pragma once
// Starts the host: device root, device kind and system, the host's bundle
// and classes, then the extensions meant for it, as the device does at the
// application's launch. One launch per process: an extension's initialiser
// runs once.
#include <string>
#include <vector>

#include "foundation/result.h"
#include "host/extension_loader.h"
#include "host/launch_options.h"

namespace host {

// Answers how each extension meant for the host loaded; fails when the host
// itself cannot start.
foundation::Result<std::vector<ExtensionLoad>> launch(const LaunchOptions& options);
// The options of the launch in force (defaults before it).
const LaunchOptions& launchOptions();
bool launched();

}  // namespace host

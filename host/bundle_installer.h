#pragma once
// Puts the host's application bundle (icons, strings, Info.plist) on the
// device, as installing the application would.
#include <string>

#include "foundation/result.h"

namespace host {

// The folder of the bundle's files in the source tree.
std::string bundleSourceDirectory();
// Copies the bundle to its device path below the device root in force.
foundation::Result<void> installHostBundle();

}  // namespace host

#pragma once
// The host's view of the device's file system: device paths below the device
// root in force, as the platform's one resolver maps them.
#include <string>

#include "foundation/result.h"

namespace host {

// Sets the device root for this process and the extensions it loads,
// creating the folder.
void setDeviceRoot(const std::string& realRoot);
std::string deviceRoot();

// Writes a file, creating its folder.
foundation::Result<void> writeFile(const std::string& realPath, const std::string& bytes, unsigned mode = 0644);

}  // namespace host

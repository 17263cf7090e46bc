#pragma once
// The host's view of the device's file system: device paths below the device
// root in force.
#include <string>

namespace host {

// Sets the device root for this process (and for the extensions it loads).
void setDeviceRoot(const std::string& realRoot);
std::string deviceRoot();
// The real path of an absolute device path. The host only passes paths it
// built itself; a path that climbs with ".." is refused (empty result).
std::string realPath(const std::string& devicePath);

// Writes a file, creating its folder; returns false on failure.
bool writeFile(const std::string& realPath, const std::string& bytes, unsigned mode = 0644);

}  // namespace host

#pragma once
// Prepares a device root for a launch of the host with Brimlet: the start-up
// settings file and the library in the extension folder with its filter.
#include <string>

#include "brimlet/cloud_settings.h"
#include "foundation/result.h"

namespace brimlet {

// A new empty folder below the system's temporary folder, its name
// `prefix` and six random characters; empty when none can be made. An
// interrupt removes it (interrupt.h) until it is removed by its maker.
std::string makeTemporaryFolder(const std::string& prefix);
// A new empty folder for a device root.
std::string makeTemporaryDeviceRoot();
// Removes a device root made by makeTemporaryDeviceRoot.
void removeDeviceRoot(const std::string& root);

// Writes the start-up settings (readable by its owner only) with the host's
// names and, with a cloud, its hosts and client credentials; without one,
// fresh credentials and the services' own hosts. Makes `root` the device
// root in force.
foundation::Result<void> writeStartupSettings(const std::string& root, const CloudSettings* cloud = nullptr);
// Puts the built library into the extension folder as "Brimlet.dylib" with
// a filter naming the host. Makes `root` the device root in force.
foundation::Result<void> installBrimlet(const std::string& root, const std::string& modulePath);

// Copies the device's system files into `root`, then both of the above.
foundation::Result<void> prepareDevice(const std::string& root, const CloudSettings* cloud = nullptr);

}  // namespace brimlet

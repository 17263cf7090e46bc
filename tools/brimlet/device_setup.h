#pragma once
// Prepares a device root for a launch of the host with Brimlet: the start-up
// settings file and the library in the extension folder with its filter.
#include <string>

#include "foundation/result.h"

namespace cloudemu {
class Emulator;
}

namespace brimlet {

// A new empty folder below the system's temporary folder, its name
// `prefix` and six random characters; empty when none can be made.
std::string makeTemporaryFolder(const std::string& prefix);
// A new empty folder for a device root.
std::string makeTemporaryDeviceRoot();
// Removes a device root made by makeTemporaryDeviceRoot.
void removeDeviceRoot(const std::string& root);

// Writes the start-up settings (readable by its owner only) with the host's
// names and, with a cloud, its address for every host role and the client
// credentials it accepts; without one, fresh credentials and the services'
// own hosts. Makes `root` the device root in force.
foundation::Result<void> writeStartupSettings(const std::string& root, const cloudemu::Emulator* cloud = nullptr);
// Puts the built library into the extension folder as "Brimlet.dylib" with
// a filter naming the host. Makes `root` the device root in force.
foundation::Result<void> installBrimlet(const std::string& root, const std::string& modulePath);

// Copies the device's system files into `root`, then both of the above.
foundation::Result<void> prepareDevice(const std::string& root, const cloudemu::Emulator* cloud = nullptr);

}  // namespace brimlet

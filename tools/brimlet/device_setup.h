#pragma once
// Prepares a device root for a launch of the host with Brimlet: the start-up
// settings file and the library in the extension folder with its filter.
#include <string>

namespace brimlet {

// A new empty folder for a device root, below the system's temporary folder.
std::string makeTemporaryDeviceRoot();
// Removes a device root made by makeTemporaryDeviceRoot.
void removeDeviceRoot(const std::string& root);

// Writes the start-up settings (readable by its owner only) with the host's
// names and fresh client credentials for the emulator. Returns an error
// text, empty on success.
std::string writeStartupSettings(const std::string& root);
// Puts the built library into the extension folder as "Brimlet.dylib" with
// a filter naming the host. Returns an error text, empty on success.
std::string installBrimlet(const std::string& root, const std::string& modulePath);

// Both of the above.
std::string prepareDevice(const std::string& root);

}  // namespace brimlet

#pragma once
// Loads extension libraries the way the device's hooking framework does:
// every "X.dylib" in the extension folder whose "X.plist" filter lists the
// host's bundle identifier is opened, in name order, so that its load-time
// initialiser runs inside the host.
#include <string>
#include <vector>

namespace host {

inline constexpr const char* kExtensionFolder = "/Library/MobileSubstrate/DynamicLibraries";

struct ExtensionLoad {
    std::string name;  // "X" of "X.dylib"
    bool loaded = false;
    std::string error;  // why it was not loaded, when it was meant for this host
};

// Whether a filter property list (binary or XML) names `bundleId` under
// Filter -> Bundles.
bool filterNamesBundle(const std::string& plistBytes, const std::string& bundleId);

// Loads the extensions in `folder` (a real path) meant for `bundleId`.
// Libraries whose filter does not name the host are skipped silently.
std::vector<ExtensionLoad> loadExtensions(const std::string& folder, const std::string& bundleId);

}  // namespace host

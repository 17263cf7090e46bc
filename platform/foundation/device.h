#pragma once
// The device's file system: every absolute device path ("/var/mobile/...",
// "/System/Library/...") lives below one real folder, the device root. This
// is the one place that maps between the two, and it never lets a path
// leave the root.
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class Device {
public:
    // The root; by default $BRIMLET_DEVICE_ROOT, else ~/.brimlet/device.
    static void setRoot(const std::string& path);
    static std::string root();

    // The real path of an absolute device path, with the symbolic links of
    // its existing part resolved. None when the path is not absolute, climbs
    // above "/", or leads (through a link) outside the root.
    static std::optional<std::string> realPath(std::string_view devicePath);
    // The device path of a real path below the root; none for one outside it.
    static std::optional<std::string> devicePath(std::string_view realPath);

    // Copies the system files that the device ships (bundles, applications)
    // into `root`, creating it. Returns an error text, empty on success.
    static std::string populate(const std::string& root);
    // The folder those files come from.
    static std::string resourceDirectory();
};

}  // namespace foundation

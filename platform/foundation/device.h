#pragma once
// The device's file system: every absolute device path ("/var/mobile/...",
// "/System/Library/...") lives below one real folder, the device root. This
// is the one place that maps between the two, and it never lets a path
// leave the root.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace foundation {

class Device {
public:
    // The root; by default $BRIMLET_DEVICE_ROOT, else ~/.brimlet/device.
    // This is the only reader of that variable: the host, Brimlet and the
    // tools all ask here.
    static void setRoot(const std::string& path);
    static std::string root();

    // The real path of an absolute device path, with the symbolic links of
    // its existing part resolved. Refused when the path is not absolute,
    // climbs above "/", or leads (through a link) outside the root.
    static Result<std::string> realPath(std::string_view devicePath);
    // The device path of a real path below the root; refused for one outside it.
    static Result<std::string> devicePath(std::string_view realPath);

    // The bytes of the regular file at a device path, refused when the path
    // leads (through a link) outside the root, is not a regular file, or is
    // larger than `maxBytes`.
    static Result<std::string> readFile(std::string_view devicePath, std::size_t maxBytes);

    // Copies the system files that the device ships (bundles, applications)
    // into `root`, creating it.
    static Result<void> populate(const std::string& root);
    // The folder those files come from.
    static std::string resourceDirectory();
};

}  // namespace foundation

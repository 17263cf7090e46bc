#include "host/bundle_installer.h"

#include <cstdlib>
#include <filesystem>

#include "host/device_paths.h"
#include "host/host_names.h"

namespace host {

namespace fs = std::filesystem;

std::string bundleSourceDirectory() {
    if (const char* src = std::getenv("BRIMLET_SOURCE_DIR"); src && *src) {
        fs::path dir = fs::path(src) / "host/resources/MobileMail.app";
        std::error_code ec;
        if (fs::is_directory(dir, ec)) return dir.string();
    }
    // The build compiles this file by its absolute path, next to the resources.
    return (fs::path(__FILE__).parent_path() / "resources/MobileMail.app").string();
}

std::string installHostBundle() {
    std::string from = bundleSourceDirectory();
    std::string to = realPath(kBundlePath);
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return "host bundle not found at " + from;
    fs::create_directories(to, ec);
    if (ec) return "cannot create " + to + ": " + ec.message();
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot install the host bundle into " + to + ": " + ec.message();
    return {};
}

}  // namespace host

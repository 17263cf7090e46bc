#include "host/bundle_installer.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "foundation/device.h"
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
    // Beside this source file. The build may name it relative to the build
    // folder, which is where the host library itself lies.
    fs::path source = fs::path(__FILE__).parent_path();
    // For example, with the library in /b and this file named ../src/host/x.cpp, the result is
    // /src/host/resources/MobileMail.app once normalized.
    if (source.is_relative()) {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&bundleSourceDirectory), &info) && info.dli_fname)
            source = fs::absolute(fs::path(info.dli_fname)).parent_path() / source;
    }
    return (source / "resources/MobileMail.app").lexically_normal().string();
}

foundation::Result<void> installHostBundle() {
    using foundation::Failure;
    std::string from = bundleSourceDirectory();
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return Failure{"host bundle not found at " + from, {}, ENOENT};
    auto real = foundation::Device::realPath(kBundlePath);
    if (!real) return Failure{"cannot install the host bundle", "its folder leads outside the device root", EACCES};
    const std::string to = std::move(*real);
    fs::create_directories(to, ec);
    if (ec) return Failure{"cannot create " + to, ec.message(), ec.value()};
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return Failure{"cannot install the host bundle into " + to, ec.message(), ec.value()};
    return {};
}

}  // namespace host

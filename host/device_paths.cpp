#include "host/device_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/device.h"

namespace host {

namespace fs = std::filesystem;

void setDeviceRoot(const std::string& realRoot) {
    std::error_code ec;
    fs::create_directories(realRoot, ec);
    fs::path abs = fs::absolute(realRoot, ec);
    std::string root = (ec ? fs::path(realRoot) : abs).string();
    // The platform's file access and the extensions find the root too.
    foundation::Device::setRoot(root);
    ::setenv("BRIMLET_DEVICE_ROOT", root.c_str(), 1);
}

std::string deviceRoot() {
    if (const char* env = std::getenv("BRIMLET_DEVICE_ROOT"); env && *env) return env;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.brimlet/device";
}

std::string realPath(const std::string& devicePath) {
    if (devicePath.empty() || devicePath[0] != '/') return {};
    for (const auto& part : fs::path(devicePath))
        if (part == "..") return {};
    std::string root = deviceRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root + devicePath;
}

bool writeFile(const std::string& path, const std::string& bytes, unsigned mode) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);  // an existing file keeps its mode otherwise
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

}  // namespace host

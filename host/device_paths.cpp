#include "host/device_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/device.h"
#include "foundation/fd_io.h"

namespace host {

namespace fs = std::filesystem;

void setDeviceRoot(const std::string& realRoot) {
    std::error_code ec;
    fs::create_directories(realRoot, ec);
    // Made absolute so that a later change of working directory does not move the root; if that
    // fails, the path is used as given.
    fs::path abs = fs::absolute(realRoot, ec);
    // Brimlet shares the platform library, so it finds the root there too.
    foundation::Device::setRoot((ec ? fs::path(realRoot) : abs).string());
}

std::string deviceRoot() { return foundation::Device::root(); }

foundation::Result<void> writeFile(const std::string& path, const std::string& bytes, unsigned mode) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return foundation::Failure::fromErrno("cannot write " + path, errno);
    ::fchmod(fd, mode);  // an existing file keeps its mode otherwise
    if (auto written = foundation::writeAll(fd, bytes); !written) {
        ::close(fd);
        return written.error().withWhat("cannot write " + path);
    }
    if (::close(fd) != 0) return foundation::Failure::fromErrno("cannot write " + path, errno);
    return {};
}

}  // namespace host

#include "host/device_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/device.h"

namespace host {

namespace fs = std::filesystem;

void setDeviceRoot(const std::string& realRoot) {
    std::error_code ec;
    fs::create_directories(realRoot, ec);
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
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            return foundation::Failure::fromErrno("cannot write " + path, err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return foundation::Failure::fromErrno("cannot write " + path, errno);
    return {};
}

}  // namespace host

/*
 * Turns a camera record into bytes, an extension and a kind word. A video goes through
 * readDirectly, which uses plain POSIX calls, and a still through jpegAtFullQuality, which the
 * library picker's reader also uses as its last choice.
 */
#include "transfer/picker_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/device.h"
#include "foundation/error.h"
#include "foundation/path_utils.h"
#include "uikit/graphics/ui_image.h"

namespace bl {

namespace {

// The whole file at a device path, or nil after showing why not.
objc::Value readDirectly(const std::string& path) {
    auto real = foundation::Device::realPath(path);
    int fd = real ? ::open(real->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    // A path that does not resolve has no errno of its own and is reported as EACCES. After a
    // successful open this value means nothing and is reset below.
    int code = real ? errno : EACCES;
    auto data = foundation::NSData::create();
    if (fd >= 0) {
        code = 0;
        char buf[64 * 1024];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                data->bytes().append(buf, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                // Saved before close can change errno. An interrupted read is simply retried.
                code = errno;
                break;
            }
        }
        ::close(fd);
    }
    // An empty file counts as success and gives empty data, not nil; after a read error the
    // partial data is dropped.
    if (code == 0) return objc::Value(data);
    foundation::makePosixError(code, path)->showAlert();
    return objc::Value();
}

}  // namespace

objc::Value jpegAtFullQuality(const objc::Value& image) {
    return objc::Value(uikit::UIImageJPEGRepresentation(image.as<uikit::UIImage>(), 1.0));
}

PickedItem readCameraItem(const foundation::NSDictionary& record) {
    objc::Value mediaURL = record.objectForKey("UIImagePickerControllerMediaURL");
    if (!mediaURL.isNil()) {
        std::string path = objc::send(mediaURL, "path").str();
        return {readDirectly(path), foundation::pathExtension(path), "video"};
    }
    return {jpegAtFullQuality(record.objectForKey("UIImagePickerControllerOriginalImage")), "JPG", "photo"};
}

}  // namespace bl

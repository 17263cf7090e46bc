/*
 * Turns a camera record into bytes plus the parts of a generated name: a record with a media URL
 * is read from disk as a video, and one without is encoded as JPEG from its original image.
 */
#include "transfer/picker_images.h"

#include <cerrno>

#include "foundation/device.h"
#include "foundation/error.h"
#include "foundation/fd_io.h"
#include "foundation/path_utils.h"
#include "uikit/graphics/ui_image.h"

namespace bl {

namespace {

// The whole file at a device path, or nil after showing why not.
objc::Value readDirectly(const std::string& path) {
    auto real = foundation::Device::realPath(path);
    // A path that does not resolve becomes an EACCES failure, so both ways of failing end in the
    // same alert below.
    auto bytes = real ? foundation::readWholeFile(*real)
                      : foundation::Result<std::string>(foundation::Failure{"cannot read " + path, {}, EACCES});
    if (bytes) return objc::Value(foundation::NSData::create(std::move(*bytes)));
    foundation::makePosixError(bytes.error().code, path)->showAlert();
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
        // The extension comes from the path alone, so it is filled in even when the read failed.
        return {readDirectly(path), foundation::pathExtension(path), "video"};
    }
    return {jpegAtFullQuality(record.objectForKey("UIImagePickerControllerOriginalImage")), "JPG", "photo"};
}

}  // namespace bl

/*
 * Reads the device's photo index into a list of PhotoItems and builds what the picker needs from a
 * single item. Items are filtered once, when the index is read; record() and thumbnail() then go
 * back to the stored file by its device path on each call. Nothing is cached here, so a file that
 * has gone since the listing shows up as a Failure from record() or as a nil thumbnail.
 */
#include "uikit/pickers/photo_library.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/path_utils.h"
#include "foundation/plist.h"
#include "foundation/url.h"
#include "uikit/graphics/image_context.h"
#include "uikit/graphics/ui_image.h"

namespace uikit {

namespace {

foundation::Result<std::string> readFile(const std::string& devicePath) {
    return foundation::Device::readFile(devicePath, foundation::kNoByteLimit);
}

// False for a path that does not resolve, for a directory and for a file system error; the
// error_code overload is what keeps the last case from throwing.
bool fileExists(const std::string& devicePath) {
    auto real = foundation::Device::realPath(devicePath);
    std::error_code ec;
    return real && std::filesystem::is_regular_file(*real, ec);
}

std::string extensionOf(const std::string& path) {
    std::string ext = foundation::pathExtension(path);
    // Only letters and digits, so that the extension can sit in a URL as it is.
    std::string clean;
    for (char c : ext)
        if (std::isalnum(static_cast<unsigned char>(c))) clean += c;
    return clean;
}

}  // namespace

std::string PhotoItem::title() const { return (video ? "Video " : "Photo ") + std::to_string(number); }

// The cleaned extension goes in twice, in the path and in the query, so both places stay in step.
std::string PhotoItem::referenceURL() const {
    std::string ext = extensionOf(devicePath);
    return "assets-library://asset/asset." + ext + "?id=" + std::to_string(number) + "&ext=" + ext;
}

foundation::Result<std::vector<PhotoItem>> PhotoLibrary::items() {
    using foundation::Failure;
    auto bytes = readFile(kIndexPath);
    if (!bytes) return Failure{std::string("the photo library's index cannot be read: ") + kIndexPath};
    auto index = foundation::readPropertyList(*bytes);
    if (!index) return Failure{"the photo library's index is damaged", index.error().message()};
    auto* list = index->as<foundation::NSArray>();
    if (!list) return Failure{"the photo library's index is damaged"};
    std::vector<PhotoItem> out;
    std::set<long> seen;
    for (const Value& v : list->items()) {
        auto* entry = v.as<foundation::NSDictionary>();
        // An entry that is no dictionary is skipped, so one bad entry does not cost the user the
        // whole library.
        if (!entry) continue;
        PhotoItem item;
        item.number = long(entry->objectForKey("id").toInt());
        item.devicePath = entry->objectForKey("path").str();
        std::string type = entry->objectForKey("type").str();
        // This comes before the number is claimed below, so an entry of some other type does not
        // use up a number that a later photo or video carries.
        if (type != foundation::kUTTypeImage && type != foundation::kUTTypeMovie) continue;
        item.video = type == foundation::kUTTypeMovie;
        item.offersOriginal = !item.video && entry->objectForKey("original").toBool();
        // Numbers name rows and script targets, so they must be positive and unique.
        if (item.number <= 0 || !seen.insert(item.number).second) continue;
        // The number is already claimed at this point: of two entries with the same number, the
        // first one counts even when its file is absent.
        if (!fileExists(item.devicePath)) continue;
        out.push_back(std::move(item));
    }
    return out;
}

foundation::Result<Ref<foundation::NSDictionary>> PhotoLibrary::record(const PhotoItem& item) {
    using foundation::Failure;
    auto rec = foundation::NSDictionary::create();
    rec->setObjectForKey(Value(item.mediaType()), UIImagePickerControllerMediaType);
    rec->setObjectForKey(Value(foundation::NSURL::URLWithString(item.referenceURL())),
                         UIImagePickerControllerReferenceURL);
    if (item.video) {
        // A video is handed over as a file URL without reading it, so its presence is checked
        // again here; it may have been removed since items() ran.
        if (!fileExists(item.devicePath)) return Failure{"the video " + item.devicePath + " is missing"};
        rec->setObjectForKey(Value(foundation::NSURL::fileURLWithPath(item.devicePath)),
                             UIImagePickerControllerMediaURL);
        return rec;
    }
    auto bytes = readFile(item.devicePath);
    if (!bytes) return Failure{"the photo " + item.devicePath + " cannot be read"};
    Ref<UIImage> image = UIImage::imageWithBytes(*bytes);
    if (!image) return Failure{"the photo " + item.devicePath + " is not an image"};
    rec->setObjectForKey(Value(image), UIImagePickerControllerOriginalImage);
    // The bytes are moved into the data object, so decoding has to come first and nothing after
    // this may use them.
    if (item.offersOriginal)
        rec->setObjectForKey(Value(foundation::NSData::create(std::move(*bytes))),
                             UIImagePickerControllerOriginalImageData);
    return rec;
}

Ref<UIImage> PhotoLibrary::thumbnail(const PhotoItem& item, double side) {
    if (item.video || side <= 0) return nullptr;
    auto bytes = readFile(item.devicePath);
    if (!bytes) return nullptr;
    Ref<UIImage> full = UIImage::imageWithBytes(*bytes);
    if (!full) return nullptr;
    CGSize s = full->size();
    // Keeps the divisions below away from zero.
    if (s.width <= 0 || s.height <= 0) return nullptr;
    // The larger ratio makes the picture cover the square, and what sticks out is cut off evenly.
    // A 400 by 200 photo with side 50 has ratios 0.125 and 0.25; at 0.25 it is drawn 100 by 50
    // from x = -25, losing 25 on the left and on the right.
    double scale = std::max(side / s.width, side / s.height);
    CGSize drawn{s.width * scale, s.height * scale};
    // Opaque, since the picture covers the whole square; scale 0 takes the screen's own scale. The
    // image must be fetched before the context is ended.
    UIGraphicsBeginImageContextWithOptions({side, side}, true, 0);
    full->drawInRect({{(side - drawn.width) / 2, (side - drawn.height) / 2}, drawn});
    Ref<UIImage> thumb = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return thumb;
}

}  // namespace uikit

#pragma once
// The device's photo library: the items listed in its index, in order, and
// the record that an image picker hands over for each of them.
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "foundation/result.h"
#include "foundation/type_identifiers.h"

namespace uikit {

class UIImage;
using objc::Ref;
using objc::Value;

// Record keys, as the picker's delegate reads them.
inline constexpr const char* UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* UIImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";
inline constexpr const char* UIImagePickerControllerReferenceURL = "UIImagePickerControllerReferenceURL";
inline constexpr const char* UIImagePickerControllerOriginalImageData = "_UIImagePickerControllerOriginalImageData";

struct PhotoItem {
    long number = 0;  // stable, from the index; rows are titled by it
    bool video = false;
    std::string devicePath;       // the stored file
    bool offersOriginal = false;  // whether the stored bytes are handed over as they are

    std::string mediaType() const { return video ? foundation::kUTTypeMovie : foundation::kUTTypeImage; }
    // "Photo 3", "Video 4".
    std::string title() const;
    // "assets-library://asset/asset.JPG?id=1&ext=JPG": the extension names
    // the stored format.
    std::string referenceURL() const;
};

class PhotoLibrary {
public:
    static constexpr const char* kIndexPath = "/var/mobile/Media/PhotoData/Photos.plist";

    // The items of the index whose files are present, in index order;
    // fails when the index cannot be read or is no list.
    static foundation::Result<std::vector<PhotoItem>> items();

    // The record a picker delivers for the item; fails when its file cannot
    // be read or a still cannot be decoded.
    static foundation::Result<Ref<foundation::NSDictionary>> record(const PhotoItem& item);

    // A small square picture of a still, filled edge to edge; nil for a
    // video or a file that cannot be decoded.
    static Ref<UIImage> thumbnail(const PhotoItem& item, double side);
};

}  // namespace uikit

#pragma once
// What a picker item becomes in the message: its bytes, the extension and the
// kind word of its generated name.
#include <string>

#include "foundation/collections.h"

namespace bl {

struct PickedItem {
    objc::Value bytes;  // nil when the item could not be read (its alert shown)
    std::string extension;
    const char* kind;
};

// The decoded image as JPEG at quality 1.0 (NSData), or nil.
objc::Value jpegAtFullQuality(const objc::Value& image);

// A camera record: a still is always re-encoded as JPEG, whatever bytes came
// with it; a video's file is read directly, not through the file-access
// client, and one that cannot be read shows the error's alert.
PickedItem readCameraItem(const foundation::NSDictionary& record);

}  // namespace bl

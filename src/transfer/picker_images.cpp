#include "transfer/picker_images.h"

#include "foundation/collections.h"
#include "uikit/graphics/ui_image.h"

namespace bl {

objc::Value jpegAtFullQuality(const objc::Value& image) {
    return objc::Value(uikit::UIImageJPEGRepresentation(image.as<uikit::UIImage>(), 1.0));
}

}  // namespace bl

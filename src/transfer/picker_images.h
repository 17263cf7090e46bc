#pragma once
// Encoding of picked stills that come without stored bytes.
#include "objc/runtime.h"

namespace bl {

// The decoded image as JPEG at quality 1.0 (NSData), or nil.
objc::Value jpegAtFullQuality(const objc::Value& image);

}  // namespace bl

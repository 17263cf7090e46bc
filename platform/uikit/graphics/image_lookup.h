#pragma once
// Where named images and application icons are found: bundles are asked by
// message send, their device paths mapped to real files. Internal.
#include <string>
#include <vector>

#include "objc/object.h"

namespace uikit {

objc::Ref<objc::Object> mainBundle();
objc::Ref<objc::Object> kitBundle();  // "com.apple.UIKit"
// Real paths to try, best first, for an image name in a bundle.
std::vector<std::string> imageFileCandidates(const std::string& name, objc::Object* bundle);
// Real paths of an application proxy's icon files, best first.
std::vector<std::string> applicationIconCandidates(objc::Object* proxy);

}  // namespace uikit

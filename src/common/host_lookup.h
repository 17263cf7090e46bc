#pragma once
// Lookups of the device and the host that several subsystems share.
#include "objc/runtime.h"

namespace bl {

// The device counts as an iPad only if UIDevice's current device answers
// userInterfaceIdiom with 1.
bool deviceIsPad();

// The host mail application's bundle, found through its resources directory.
objc::Value hostApplicationBundle();

}  // namespace bl

#pragma once
// The attach control on the compose screen, the first-use hint, and hiding
// balloons when the screen rotates.
#include "objc/runtime.h"

namespace bl {

inline constexpr const char* kFirstUseMarkerPath = "/var/mobile/Library/Preferences/com.quorvane.BLInfoFlag";
inline constexpr const char* kFirstUseHint = "Tap to attach files.";

objc::IMP composeViewDidAppearReplacement(const objc::IMP* previous);
objc::IMP composeWillRotateReplacement(const objc::IMP* previous);

// True when the recogniser carries the attach control's marker.
bool isAttachControlRecognizer(objc::Object* recognizer);

}  // namespace bl

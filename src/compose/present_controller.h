#pragma once
// Shows a picker or browser from the view the user touched: in a popover on
// an iPad, modally from the view's controller elsewhere.
#include "objc/runtime.h"

namespace bl {

void BLPresentController(objc::Object* controller, objc::Object* anchorView, objc::CGRect anchorRect);

// The popover of the last presentation on an iPad, if any (for tests).
objc::Object* sharedPresentPopover();

}  // namespace bl

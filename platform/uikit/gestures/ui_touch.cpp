/*
 * Registers the touch class with the runtime, so handlers can query a touch by selector.
 */
#include "uikit/gestures/ui_touch.h"

#include "objc/class_builder.h"

namespace uikit {

void registerTouchClass() {
    objc::ClassBuilder<UITouch>("UITouch", "NSObject")
        .method<&UITouch::view>("view")
        .method<&UITouch::locationInView>("locationInView:")
        .method<&UITouch::tapCount>("tapCount");
}

}  // namespace uikit

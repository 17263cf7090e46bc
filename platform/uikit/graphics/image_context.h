#pragma once
// Off-screen image contexts: a bitmap context pushed on the calling
// thread's context stack, read back as an image.
#include "uikit/graphics/ui_image.h"

namespace uikit {

void UIGraphicsBeginImageContext(CGSize size);
// scale 0 means the main screen's scale (1 here).
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale);
// Nil unless the current context is an image context.
Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Pops the current context if it is an image context.
void UIGraphicsEndImageContext();

}  // namespace uikit

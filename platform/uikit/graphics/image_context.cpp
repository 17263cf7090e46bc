/*
 * Keeps two stacks in step: this thread's imageContexts, which holds references, and the stack
 * behind UIGraphicsPushContext. Reading or ending does nothing unless both have the same context
 * on top.
 */
#include "uikit/graphics/image_context.h"

#include <vector>

namespace uikit {

namespace {
// Image contexts begun on this thread, innermost last.
thread_local std::vector<objc::Ref<CGContext>> imageContexts;

bool currentIsImageContext() {
    CGContextRef c = UIGraphicsGetCurrentContext();
    return c && !imageContexts.empty() && imageContexts.back().get() == c;
}
}  // namespace

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale) {
    auto ctx = CGContext::createBitmap(size, scale > 0 ? scale : 1, opaque);
    imageContexts.push_back(ctx);
    UIGraphicsPushContext(ctx.get());
}

Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    if (!currentIsImageContext()) return nullptr;
    return imageContexts.back()->makeImage();
}

void UIGraphicsEndImageContext() {
    if (!currentIsImageContext()) return;
    // Popped here first, while imageContexts still holds its reference to the context.
    UIGraphicsPopContext();
    imageContexts.pop_back();
}

}  // namespace uikit

#pragma once
// Renders a tree of views into a picture. Views are reached only by message
// send, through selectors every view answers:
//   isHidden, alpha, bounds, center (or frame), transform (a
//   CGAffineTransformBox or nil), clipsToBounds, backgroundColor (UIColor or
//   nil), layer -> cornerRadius (optional), subviews (NSArray), drawRect:.
// Each visible view (not hidden, alpha > 0) is drawn in order: placed by its
// centre, bounds and transform, grouped for its alpha, clipped to its
// (rounded) bounds when it clips, its background filled, `drawRect:` sent
// with a context translated to it as the current context, then its subviews.
#include <string>

#include "uikit/graphics/ui_image.h"

namespace uikit {

// The root is drawn at the origin, its own position ignored; the picture is
// the root's bounds size times scale.
Ref<UIImage> renderViewTreeToImage(objc::Object* root, double scale = 1);
// Same, written as a PNG file. False if it could not be written.
bool renderViewTree(objc::Object* root, const std::string& pngPath, double scale = 1);
// Draws a view and its subviews into a context whose user space is the
// view's superview's (the root's own position is used).
void renderViewInContext(objc::Object* view, CGContextRef ctx);

}  // namespace uikit

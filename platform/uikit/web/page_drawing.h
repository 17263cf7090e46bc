#pragma once
// Draws a laid-out page: a white sheet, then its boxes as a person sees
// them (text, pictures, framed fields, rounded buttons).
#include "uikit/graphics/cg_context.h"
#include "uikit/web/page_layout.h"

namespace uikit {

// Draws the part of the page inside `visible` (page coordinates) into the
// context, whose user space is the page's.
void drawPage(const PageLayout& layout, CGContextRef ctx, CGRect visible);

}  // namespace uikit

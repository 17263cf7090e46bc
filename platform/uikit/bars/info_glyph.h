#pragma once
// The info button's face: a ring with an "i" inside, drawn as shapes so
// that it looks the same whatever fonts the machine has.
#include "uikit/graphics/cg_context.h"

namespace uikit {

// Light is for dark backgrounds (bars), dark for light ones. A disabled
// button shows half transparent.
void drawInfoGlyph(CGContextRef ctx, CGRect area, bool light, bool enabled);

}  // namespace uikit

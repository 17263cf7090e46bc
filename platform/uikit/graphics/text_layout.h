#pragma once
// Shared pango set-up for measuring and drawing, so both lay text out
// alike. Internal to the drawing code; include only from .cpp files.
#include <pango/pangocairo.h>

#include <string>

#include "uikit/graphics/text_drawing.h"

namespace uikit {

// The calling thread's pango context: hinting off, grey antialiasing.
PangoContext* textContext();

// A layout of the text wrapped to width points (<= 0: no wrapping); the
// caller unrefs it. Height limits only matter for truncating modes.
PangoLayout* makeTextLayout(const std::string& text, const UIFont* font, double width, double height,
                            UILineBreakMode mode, UITextAlignment alignment);

}  // namespace uikit

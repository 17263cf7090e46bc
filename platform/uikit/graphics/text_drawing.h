#pragma once
// Measuring and drawing text with pango. Measuring and drawing lay text out
// the same way (same font options, hinting off, no automatic hyphens), so a
// measured box always holds the drawn text.
#include <string>

#include "uikit/graphics/ui_font.h"
#include "objc/geometry.h"

namespace uikit {

using objc::CGRect;
using objc::CGSize;
using objc::CGPoint;

enum UILineBreakMode {
    UILineBreakModeWordWrap = 0,  // breaks between words; a word wider than the box breaks inside
    UILineBreakModeCharacterWrap = 1,
    UILineBreakModeClip = 2,
    UILineBreakModeHeadTruncation = 3,
    UILineBreakModeMiddleTruncation = 4,
    UILineBreakModeTailTruncation = 5,
};

enum UITextAlignment { UITextAlignmentLeft = 0, UITextAlignmentCenter = 1, UITextAlignmentRight = 2 };

// The size of the text laid out in one line (no wrapping), rounded up to
// whole points.
CGSize sizeWithFont(const std::string& text, const UIFont* font);
// The size of the text wrapped to constraint.width; the width is that of the
// widest line (never more than the constraint) and the height that of the
// lines that fit in constraint.height, all rounded up to whole points. Pass
// a huge height (e.g. CGFLOAT_MAX_HEIGHT) for unlimited height.
CGSize sizeWithFont(const std::string& text, const UIFont* font, CGSize constraint,
                    UILineBreakMode lineBreakMode = UILineBreakModeWordWrap);

inline constexpr double CGFLOAT_MAX_HEIGHT = 1e9;

// Draws into the current context in its fill colour; the lines that fit in
// the rectangle's height are drawn. Answers the size used. Nothing is drawn
// without a current context.
CGSize drawInRect(const std::string& text, CGRect rect, const UIFont* font,
                  UILineBreakMode lineBreakMode = UILineBreakModeWordWrap,
                  UITextAlignment alignment = UITextAlignmentLeft);
// Draws the text as a label shows it: wrapped to the rectangle's width and
// centred in its height (from the top when it does not fit).
CGSize drawCentredInRect(const std::string& text, CGRect rect, const UIFont* font, UILineBreakMode lineBreakMode,
                         UITextAlignment alignment);
// Draws one line at the point (top left of the line box).
CGSize drawAtPoint(const std::string& text, CGPoint point, const UIFont* font);

}  // namespace uikit

/*
 * Draws an "i" in a circle, centred in the given area and scaled to its shorter side, in white or
 * dark grey and at half strength when disabled.
 */
#include "uikit/bars/info_glyph.h"

#include <algorithm>

namespace uikit {

void drawInfoGlyph(CGContextRef ctx, CGRect area, bool light, bool enabled) {
    if (!ctx) return;
    const double d = std::min(area.size.width, area.size.height) - 2;
    // Written this way round so that a NaN size is refused too.
    if (!(d > 4)) return;
    const double x = area.midX(), y = area.midY(), line = std::max(1.5, d / 10);
    const double alpha = enabled ? 1 : 0.5;
    CGContextSaveGState(ctx);
    if (light) {
        CGContextSetRGBStrokeColor(ctx, 1, 1, 1, alpha);
        CGContextSetRGBFillColor(ctx, 1, 1, 1, alpha);
    } else {
        CGContextSetRGBStrokeColor(ctx, 0.3, 0.3, 0.3, alpha);
        CGContextSetRGBFillColor(ctx, 0.3, 0.3, 0.3, alpha);
    }
    CGContextSetLineWidth(ctx, line);
    CGContextBeginPath(ctx);
    // Inset by half the line so the stroke stays within d: for d = 20 the line is 2 and the
    // ellipse 18 wide.
    CGContextAddEllipseInRect(ctx, {{x - (d - line) / 2, y - (d - line) / 2}, {d - line, d - line}});
    CGContextStrokePath(ctx);
    // The dot, then the stem below it.
    const double dot = d * 0.16;
    CGContextFillEllipseInRect(ctx, {{x - dot / 2, y - d * 0.3}, {dot, dot}});
    const double stem = d * 0.13;
    CGContextFillRect(ctx, {{x - stem / 2, y - d * 0.08}, {stem, d * 0.36}});
    CGContextRestoreGState(ctx);
}

}  // namespace uikit

/*
 * Paints the parts of a table row that are not labels, and supplies the colours and font that go
 * with them. A cell's content view draws the accessory glyph and the separator over the whole row,
 * while a separate selection view fills itself with grey or a blue gradient. The drawing functions
 * bracket their colour and line changes with a save and restore of the graphics state, so nothing
 * leaks into what is drawn next. Without a current context they draw nothing.
 */
#include "uikit/tables/table_cell_drawing.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "uikit/tables/ui_table_view.h"

namespace uikit {

Ref<UIColor> cellCheckmarkColor() { return UIColor::colorWithRedGreenBlueAlpha(0.2, 0.31, 0.52, 1); }
Ref<UIColor> cellChevronColor() { return UIColor::colorWithWhiteAlpha(0.5, 1); }
Ref<UIColor> cellSeparatorColor() { return UIColor::colorWithWhiteAlpha(0.88, 1); }
Ref<UIFont> groupedHeaderFont() { return UIFont::systemFontOfSize(14); }
Ref<UIColor> groupedHeaderTextColor() { return UIColor::colorWithWhiteAlpha(0.42, 1); }
Ref<UIColor> cellSelectionBlueTop() { return UIColor::colorWithRedGreenBlueAlpha(0.02, 0.55, 0.96, 1); }
Ref<UIColor> cellSelectionBlueBottom() { return UIColor::colorWithRedGreenBlueAlpha(0.0, 0.37, 0.90, 1); }
Ref<UIColor> cellSelectionGrey() { return UIColor::colorWithWhiteAlpha(0.85, 1); }

namespace {

// Strokes one open line through the points in the order given: the first point moves the pen, the
// later ones add segments. Round caps and joins soften the ends and corners.
void strokeGlyph(CGContextRef ctx, const Ref<UIColor>& colour, double width, std::initializer_list<CGPoint> points) {
    CGContextSaveGState(ctx);
    CGContextSetStrokeColorWithColor(ctx, colour.get());
    CGContextSetLineWidth(ctx, width);
    CGContextSetLineCap(ctx, kCGLineCapRound);
    CGContextSetLineJoin(ctx, kCGLineJoinRound);
    CGContextBeginPath(ctx);
    bool first = true;
    for (const CGPoint& p : points) {
        if (first) CGContextMoveToPoint(ctx, p.x, p.y);
        else CGContextAddLineToPoint(ctx, p.x, p.y);
        first = false;
    }
    CGContextStrokePath(ctx);
    CGContextRestoreGState(ctx);
}

}  // namespace

void drawCellAccessory(CGContextRef ctx, long accessory, CGRect area) {
    if (!ctx) return;
    // The glyphs are fixed offsets from the centre, with y growing downwards. For an area 30 wide
    // and 44 high at x 290 the centre is (305, 22), and the checkmark runs (299, 22), (303, 27),
    // (311, 16).
    const double x = area.midX(), y = area.midY();
    switch (accessory) {
        case UITableViewCellAccessoryCheckmark:
            strokeGlyph(ctx, cellCheckmarkColor(), 2.5, {{x - 6, y}, {x - 2, y + 5}, {x + 6, y - 6}});
            break;
        case UITableViewCellAccessoryDisclosureIndicator:
            strokeGlyph(ctx, cellChevronColor(), 2.5, {{x - 3, y - 6}, {x + 3, y}, {x - 3, y + 6}});
            break;
        case UITableViewCellAccessoryDetailDisclosureButton: {
            CGContextSaveGState(ctx);
            CGContextSetFillColorWithColor(ctx, cellCheckmarkColor().get());
            CGContextFillEllipseInRect(ctx, {{x - 11, y - 11}, {22, 22}});
            CGContextRestoreGState(ctx);
            // Stroked after the disc so that the white chevron lies on top of it.
            strokeGlyph(ctx, UIColor::whiteColor(), 2.5, {{x - 2, y - 5}, {x + 3, y}, {x - 2, y + 5}});
            break;
        }
        default:
            break;
    }
}

void drawCellSeparator(CGContextRef ctx, CGRect row) {
    if (!ctx) return;
    // One device pixel in points: 0.5 at scale 2. A scale that is not positive counts as 1, which
    // avoids dividing by zero.
    const double pixel = 1 / (ctx->scale() > 0 ? ctx->scale() : 1);
    CGContextSaveGState(ctx);
    CGContextSetFillColorWithColor(ctx, cellSeparatorColor().get());
    // The line lies inside the row: a 44 point row at scale 2 fills from 43.5 to 44.
    CGContextFillRect(ctx, {{row.minX(), row.maxY() - pixel}, {row.size.width, pixel}});
    CGContextRestoreGState(ctx);
}

void UITableViewCellSelectionView::drawRect(CGRect) {
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    CGContextSaveGState(ctx);
    if (style_ == UITableViewCellSelectionStyleGray) {
        CGContextSetFillColorWithColor(ctx, cellSelectionGrey().get());
        CGContextFillRect(ctx, b);
    } else if (style_ == UITableViewCellSelectionStyleBlue) {
        // No gradient primitive: one band per device pixel is as smooth as one.
        const auto top = cellSelectionBlueTop(), bottom = cellSelectionBlueBottom();
        const double pixel = 1 / (ctx->scale() > 0 ? ctx->scale() : 1);
        // 44 points at scale 2 give 88 bands. Rounding up covers a fractional last pixel.
        const int bands = std::max(1, static_cast<int>(std::ceil(b.size.height / pixel)));
        for (int i = 0; i < bands; ++i) {
            // Runs from 0 in the first band to exactly 1 in the last. A single band takes the top
            // colour, as the division would otherwise be by zero.
            const double t = bands > 1 ? double(i) / (bands - 1) : 0;
            auto mix = [t](double a, double z) { return a + (z - a) * t; };
            CGContextSetRGBFillColor(ctx, mix(top->red(), bottom->red()), mix(top->green(), bottom->green()),
                                     mix(top->blue(), bottom->blue()), 1);
            CGContextFillRect(ctx, {{b.minX(), b.minY() + i * pixel}, {b.size.width, pixel}});
        }
    }
    CGContextRestoreGState(ctx);
}

void UITableViewCellContentView::drawRect(CGRect) {
    auto* cell = dynamic_cast<UITableViewCell*>(superview());
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!cell || !ctx) return;
    // The whole row in this view's space: the accessory lies beyond its right edge.
    const CGRect own = frame();
    // Stays as wide as the cell even when layout has narrowed this view: at 320 points with an
    // accessory, this view is 290 wide and the glyph's area starts at x 290.
    const CGRect row{{bounds().origin.x - own.origin.x, bounds().origin.y - own.origin.y}, cell->bounds().size};
    // A custom accessory view takes the place of the standard glyph.
    if (!cell->accessoryView())
        drawCellAccessory(ctx, cell->accessoryType(),
                          {{row.maxX() - kCellAccessoryWidth, row.minY()}, {kCellAccessoryWidth, row.size.height}});
    if (cell->drawsSeparator()) drawCellSeparator(ctx, row);
}

}  // namespace uikit

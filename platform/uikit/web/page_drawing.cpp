/*
 * Paints the boxes of a finished layout in the order they are stored, so a later box covers an
 * earlier one where they meet. drawPage whitens the visible part, skips the boxes outside it and
 * hands controls and placeholders to helpers; text is drawn by the box's own flow. Each helper
 * sets the colours and line widths it uses and leaves them set, so no helper may count on what the
 * box before it left behind.
 */
#include "uikit/web/page_drawing.h"

#include <cairo.h>

#include <algorithm>

#include "uikit/graphics/text_drawing.h"

namespace uikit {

namespace {

constexpr double kText[4] = {0.1, 0.1, 0.1, 1};

// The comparisons are strict, so rectangles that only share an edge do not overlap: a box ending
// at y 100 is skipped when the visible part starts at 100.
bool overlaps(CGRect a, CGRect b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

// The size stops at zero while the origin still moves by the full d: a box 5 points wide, inset by
// 4, becomes 0 wide, not -3.
CGRect inset(CGRect r, double d) {
    return {{r.origin.x + d, r.origin.y + d},
            {std::max(0.0, r.size.width - 2 * d), std::max(0.0, r.size.height - 2 * d)}};
}

// Only replaces the current path; the caller fills or strokes it.
void roundedRect(CGContextRef ctx, CGRect r, double radius) {
    auto path = CGPathCreateMutable();
    CGPathAddRoundedRect(path.get(), nullptr, r, radius, radius);
    CGContextBeginPath(ctx);
    CGContextAddPath(ctx, path.get());
}

void framedBox(CGContextRef ctx, CGRect r, double fillGray, double strokeGray) {
    CGContextSetGrayFillColor(ctx, fillGray, 1);
    CGContextFillRect(ctx, r);
    CGContextSetRGBStrokeColor(ctx, strokeGray, strokeGray, strokeGray, 1);
    CGContextSetLineWidth(ctx, 1);
    // A stroke lies half on each side of its path. Half a point in, the 1 point line covers just
    // the outermost point of the frame and spills nothing outside.
    CGContextStrokeRect(ctx, inset(r, 0.5));
}

void drawField(CGContextRef ctx, const PageBox& b) {
    framedBox(ctx, b.frame, 1, 0.55);
    if (b.label.empty()) return;
    CGContextSaveGState(ctx);
    // Keeps long text off the border; the restore below lifts the clip again.
    CGContextClipToRect(ctx, inset(b.frame, 1));
    CGContextSetRGBFillColor(ctx, kText[0], kText[1], kText[2], kText[3]);
    auto font = b.mono ? UIFont::fontWithNameSize("DejaVu Sans Mono", b.textSize - 1)
                       : UIFont::systemFontOfSize(b.textSize);
    const CGRect text = inset(b.frame, 4);
    // The layout sets mono for text areas only: their text wraps, while other fields show a single
    // line cut at the edge.
    if (b.mono) drawInRect(b.label, text, font.get(), UILineBreakModeCharacterWrap);
    else drawCentredInRect(b.label, text, font.get(), UILineBreakModeClip, UITextAlignmentLeft);
    CGContextRestoreGState(ctx);
}

void drawCheck(CGContextRef ctx, const PageBox& b) {
    const CGRect r = inset(b.frame, 0.5);
    CGContextSetRGBStrokeColor(ctx, 0.45, 0.45, 0.45, 1);
    CGContextSetLineWidth(ctx, 1);
    CGContextSetGrayFillColor(ctx, 1, 1);
    // For a check the label holds the input's type, not words to show.
    if (b.label == "radio") {
        CGContextBeginPath(ctx);
        CGContextAddEllipseInRect(ctx, r);
        CGContextDrawPath(ctx, kCGPathFillStroke);
        if (b.checked) {
            CGContextSetRGBFillColor(ctx, kText[0], kText[1], kText[2], 1);
            CGContextFillEllipseInRect(ctx, inset(b.frame, 3.5));
        }
        return;
    }
    framedBox(ctx, b.frame, 1, 0.45);
    if (!b.checked) return;
    CGContextSetRGBStrokeColor(ctx, kText[0], kText[1], kText[2], 1);
    CGContextSetLineWidth(ctx, 2);
    CGContextBeginPath(ctx);
    // For a 13 point box at the origin the tick runs from (3, 6.5) through (5.54, 9.5) to (10, 3).
    CGContextMoveToPoint(ctx, r.minX() + 2.5, r.midY());
    CGContextAddLineToPoint(ctx, r.minX() + r.size.width * 0.42, r.maxY() - 3);
    CGContextAddLineToPoint(ctx, r.maxX() - 2.5, r.minY() + 2.5);
    CGContextStrokePath(ctx);
}

void drawButton(CGContextRef ctx, const PageBox& b) {
    const CGRect r = inset(b.frame, 0.5);
    // The radius never exceeds half the height, so the corners of a low button cannot meet and
    // overlap.
    roundedRect(ctx, r, std::min(6.0, r.size.height / 2));
    CGContextSetGrayFillColor(ctx, 0.9, 1);
    CGContextSetRGBStrokeColor(ctx, 0.5, 0.5, 0.5, 1);
    CGContextSetLineWidth(ctx, 1);
    CGContextDrawPath(ctx, kCGPathFillStroke);
    CGContextSetRGBFillColor(ctx, kText[0], kText[1], kText[2], kText[3]);
    auto font = UIFont::systemFontOfSize(b.textSize);
    drawCentredInRect(b.label, inset(b.frame, 2), font.get(), UILineBreakModeTailTruncation, UITextAlignmentCenter);
}

void drawPlaceholder(CGContextRef ctx, const PageBox& b) {
    framedBox(ctx, b.frame, 0.94, 0.7);
    const CGRect r = inset(b.frame, 3);
    // A frame under 10 points either way has no room for the cross and stays a plain grey box.
    if (r.size.width < 4 || r.size.height < 4) return;
    // A cross marks the picture that is not there.
    CGContextSetRGBStrokeColor(ctx, 0.75, 0.75, 0.75, 1);
    CGContextSetLineWidth(ctx, 1);
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, r.minX(), r.minY());
    CGContextAddLineToPoint(ctx, r.maxX(), r.maxY());
    CGContextMoveToPoint(ctx, r.maxX(), r.minY());
    CGContextAddLineToPoint(ctx, r.minX(), r.maxY());
    CGContextStrokePath(ctx);
}

}  // namespace

void drawPage(const PageLayout& layout, CGContextRef ctx, CGRect visible) {
    if (!ctx) return;
    // The text helpers take no context argument and draw into the current one, so ctx must be
    // pushed before the loop and popped after it.
    UIGraphicsPushContext(ctx);
    CGContextSaveGState(ctx);
    CGContextSetGrayFillColor(ctx, 1, 1);
    CGContextFillRect(ctx, visible);
    for (const PageBox& b : layout.boxes()) {
        if (!overlaps(b.frame, visible)) continue;
        switch (b.kind) {
            case PageBox::Kind::Text:
                if (b.flow) b.flow->draw(ctx->cairo(), b.frame.origin, kText);
                break;
            case PageBox::Kind::Image:
                CGContextDrawImage(ctx, b.frame, b.image.get());
                break;
            case PageBox::Kind::Placeholder:
                drawPlaceholder(ctx, b);
                break;
            case PageBox::Kind::Field:
                drawField(ctx, b);
                break;
            case PageBox::Kind::Check:
                drawCheck(ctx, b);
                break;
            case PageBox::Kind::Button:
                drawButton(ctx, b);
                break;
            case PageBox::Kind::Rule:
                CGContextSetGrayFillColor(ctx, 0.7, 1);
                CGContextFillRect(ctx, b.frame);
                break;
        }
    }
    CGContextRestoreGState(ctx);
    UIGraphicsPopContext();
}

}  // namespace uikit

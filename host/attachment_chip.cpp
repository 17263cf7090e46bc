/*
 * Measures and draws a chip for one attachment, either straight into the current graphics context
 * or as a view. Both ways share drawChipFrame for the frame and icon, and nameRect and detailRect
 * for the two text lines. drawAttachmentChip paints the text itself, while the view leaves it to
 * two labels and paints just the frame. The size calculation relies on the same padding, icon
 * width and fonts, so a change to one of them must keep the measured width and the text rectangles
 * in step.
 */
#include "host/attachment_chip.h"

#include <algorithm>

#include "finder/lf_finder_entry.h"
#include "objc/class_builder.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"

namespace host {

using objc::CGRect;
using objc::CGSize;

namespace {

constexpr double kPadding = 8;
constexpr double kIconWidth = 24;
constexpr double kIconHeight = 30;
constexpr double kRadius = 8;

struct Kind {
    const char* label;
    double r, g, b;
};

// The icon's colour and word follow the broad kind of the file.
Kind kindOf(const std::string& mime) {
    // True when the type begins with p. The comparison is case-sensitive, so IMAGE/PNG ends as
    // FILE.
    auto starts = [&](const char* p) { return mime.rfind(p, 0) == 0; };
    if (mime == "application/pdf") return {"PDF", 0.85, 0.20, 0.17};
    if (starts("image/")) return {"IMG", 0.20, 0.60, 0.30};
    if (starts("video/")) return {"VID", 0.55, 0.25, 0.70};
    if (starts("audio/")) return {"AUD", 0.95, 0.45, 0.10};
    // Must come before the text/ test, which would also match it.
    if (mime == "text/html") return {"HTM", 0.15, 0.45, 0.80};
    if (starts("text/")) return {"TXT", 0.35, 0.45, 0.55};
    // Searches anywhere in the type, so application/x-zip-compressed and application/gzip both
    // match.
    if (mime.find("zip") != std::string::npos || mime.find("compressed") != std::string::npos)
        return {"ZIP", 0.55, 0.40, 0.20};
    return {"FILE", 0.50, 0.50, 0.50};
}

objc::Ref<uikit::UIFont> nameFont() { return uikit::UIFont::boldSystemFontOfSize(13); }
objc::Ref<uikit::UIFont> detailFont() { return uikit::UIFont::systemFontOfSize(11); }

// The text starts after padding, icon and padding, 40 points in; a chip 200 wide leaves 200 - 8 -
// 40 = 152 for it. In a chip narrower than 48 the width stays at zero instead of going negative.
CGRect nameRect(CGRect chip) {
    const double x = chip.origin.x + kPadding * 2 + kIconWidth;
    return {{x, chip.origin.y + 5}, {std::max(0.0, chip.maxX() - kPadding - x), 18}};
}
CGRect detailRect(CGRect chip) {
    CGRect r = nameRect(chip);
    r.origin.y += 20;
    r.size.height = 15;
    return r;
}

// The chip's rounded frame and its document-shaped icon.
void drawChipFrame(uikit::CGContextRef c, CGRect rect, const std::string& mime) {
    uikit::CGContextSaveGState(c);
    auto path = uikit::CGPathCreateMutable();
    // Half a point in on each side, so that a stroke one point wide stays within rect.
    const CGRect inner{{rect.origin.x + 0.5, rect.origin.y + 0.5}, {rect.size.width - 1, rect.size.height - 1}};
    uikit::CGPathAddRoundedRect(path.get(), nullptr, inner, kRadius, kRadius);
    uikit::CGContextSetRGBFillColor(c, 0.94, 0.94, 0.96, 1);
    uikit::CGContextSetRGBStrokeColor(c, 0.78, 0.78, 0.80, 1);
    uikit::CGContextAddPath(c, path.get());
    uikit::CGContextDrawPath(c, uikit::kCGPathFillStroke);

    const Kind kind = kindOf(mime);
    // The icon is centred vertically: in a 44-point chip it starts (44 - 30) / 2 = 7 points down.
    const double x = rect.origin.x + kPadding, y = rect.origin.y + (rect.size.height - kIconHeight) / 2;
    const double fold = 7;
    uikit::CGContextSetRGBFillColor(c, kind.r, kind.g, kind.b, 1);
    uikit::CGContextBeginPath(c);
    uikit::CGContextMoveToPoint(c, x, y);
    uikit::CGContextAddLineToPoint(c, x + kIconWidth - fold, y);
    uikit::CGContextAddLineToPoint(c, x + kIconWidth, y + fold);
    uikit::CGContextAddLineToPoint(c, x + kIconWidth, y + kIconHeight);
    uikit::CGContextAddLineToPoint(c, x, y + kIconHeight);
    uikit::CGContextClosePath(c);
    uikit::CGContextFillPath(c);
    // The folded corner, lighter.
    uikit::CGContextSetRGBFillColor(c, 1, 1, 1, 0.5);
    uikit::CGContextBeginPath(c);
    uikit::CGContextMoveToPoint(c, x + kIconWidth - fold, y);
    uikit::CGContextAddLineToPoint(c, x + kIconWidth - fold, y + fold);
    uikit::CGContextAddLineToPoint(c, x + kIconWidth, y + fold);
    uikit::CGContextClosePath(c);
    uikit::CGContextFillPath(c);
    // The label is drawn in the fill colour, which the fold left half transparent.
    uikit::CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    auto tiny = uikit::UIFont::boldSystemFontOfSize(7);
    uikit::drawInRect(kind.label, {{x, y + kIconHeight - 12}, {kIconWidth, 10}}, tiny.get(), uikit::UILineBreakModeClip,
                      uikit::UITextAlignmentCenter);
    uikit::CGContextRestoreGState(c);
}

}  // namespace

CGSize attachmentChipSize(const std::string& name, std::uint64_t bytes, double maxWidth) {
    const double text = std::max(uikit::sizeWithFont(name, nameFont().get()).width,
                                 uikit::sizeWithFont(finder::formatFileSize(bytes), detailFont().get()).width);
    // Three paddings, the icon and the wider of the two lines: 100 points of text need 24 + 24 +
    // 100 = 148, and nameRect gives the same 100 back. When maxWidth is smaller, the text gets
    // less room and drawAttachmentChip shortens the name in the middle.
    const double width = kPadding * 3 + kIconWidth + text;
    return {std::max(0.0, std::min(width, maxWidth)), kChipHeight};
}

void drawAttachmentChip(CGRect rect, const std::string& name, const std::string& mimeType, std::uint64_t bytes) {
    uikit::CGContextRef c = uikit::UIGraphicsGetCurrentContext();
    if (!c) return;
    drawChipFrame(c, rect, mimeType);
    uikit::CGContextSaveGState(c);
    uikit::CGContextSetRGBFillColor(c, 0.1, 0.1, 0.1, 1);
    uikit::drawInRect(name, nameRect(rect), nameFont().get(), uikit::UILineBreakModeMiddleTruncation);
    uikit::CGContextSetRGBFillColor(c, 0.45, 0.45, 0.48, 1);
    uikit::drawInRect(finder::formatFileSize(bytes), detailRect(rect), detailFont().get(), uikit::UILineBreakModeClip);
    uikit::CGContextRestoreGState(c);
}

objc::Ref<AttachmentChipView> AttachmentChipView::create(CGRect frame, std::string name, std::string mimeType,
                                                         std::uint64_t bytes) {
    auto v = objc::make<AttachmentChipView>();
    v->setFrame(frame);
    v->name_ = std::move(name);
    v->mimeType_ = std::move(mimeType);
    v->bytes_ = bytes;
    // Name and size as labels, so the screen's text tree reads them.
    const CGRect local{{0, 0}, frame.size};
    // Labels are placed in the view's own coordinates, so the frame's origin must not be added.
    auto name_label = uikit::UILabel::create(nameRect(local));
    name_label->setText(v->name_);
    name_label->setFont(nameFont());
    name_label->setTextColor(uikit::UIColor::colorWithWhiteAlpha(0.1, 1));
    v->addSubview(name_label);
    auto detail = uikit::UILabel::create(detailRect(local));
    detail->setText(finder::formatFileSize(bytes));
    detail->setFont(detailFont());
    detail->setTextColor(uikit::UIColor::colorWithRedGreenBlueAlpha(0.45, 0.45, 0.48, 1));
    v->addSubview(detail);
    return v;
}

void AttachmentChipView::drawRect(CGRect) {
    // The labels show the name and size; painting them here too would draw them twice.
    if (auto* c = uikit::UIGraphicsGetCurrentContext()) drawChipFrame(c, bounds(), mimeType_);
}

std::string AttachmentChipView::treeLabel() const { return "AttachmentChipView"; }

void registerAttachmentChipViewClass() { objc::ClassBuilder<AttachmentChipView>("AttachmentChipView", "UIView"); }

}  // namespace host

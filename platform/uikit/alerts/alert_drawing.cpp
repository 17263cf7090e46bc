#include "uikit/alerts/alert_drawing.h"

#include <algorithm>

#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/ui_font.h"

namespace uikit {

namespace {

constexpr double kAlertWidth = 284, kAlertPad = 16, kAlertRadius = 10;
constexpr double kSheetMargin = 20, kSheetPad = 14;
constexpr double kButtonHeight = 44, kGap = 8, kButtonRadius = 6;
constexpr double kScreenMargin = 20;  // an alert never touches the screen's edges

struct Rgba {
    double r, g, b, a;
};
constexpr Rgba kDim{0, 0, 0, 0.45};
constexpr Rgba kAlertFill{0.03, 0.09, 0.27, 0.88};
constexpr Rgba kAlertBorder{1, 1, 1, 0.9};
constexpr Rgba kSheetFill{0.09, 0.11, 0.14, 0.9};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kSheetTitle{0.82, 0.84, 0.87, 1};

struct ButtonLook {
    Rgba fill, border, text;
};
constexpr ButtonLook kAlertButton{{0.55, 0.62, 0.78, 0.45}, {1, 1, 1, 0.55}, kWhite};
constexpr ButtonLook kAlertCancel{{0, 0, 0, 0.45}, {1, 1, 1, 0.45}, kWhite};
constexpr ButtonLook kSheetButton{{0.91, 0.92, 0.94, 1}, {0, 0, 0, 0.6}, {0.08, 0.08, 0.1, 1}};
constexpr ButtonLook kSheetCancel{{0.24, 0.26, 0.3, 1}, {0, 0, 0, 0.6}, kWhite};
constexpr ButtonLook kSheetDestructive{{0.84, 0.1, 0.08, 1}, {0.4, 0, 0, 0.8}, kWhite};

Ref<UIFont> titleFont() { return UIFont::boldSystemFontOfSize(18); }
Ref<UIFont> messageFont() { return UIFont::systemFontOfSize(16); }
Ref<UIFont> sheetTitleFont() { return UIFont::systemFontOfSize(14); }
Ref<UIFont> buttonFont() { return UIFont::boldSystemFontOfSize(17); }

double wrappedHeight(const std::string& text, const UIFont* font, double width) {
    return text.empty() ? 0 : sizeWithFont(text, font, {width, CGFLOAT_MAX_HEIGHT}).height;
}

void setFill(CGContextRef c, Rgba k) { CGContextSetRGBFillColor(c, k.r, k.g, k.b, k.a); }

void roundedRect(CGContextRef c, CGRect r, double radius) {
    auto path = CGPathCreateMutable();
    CGPathAddRoundedRect(path.get(), nullptr, r, radius, radius);
    CGContextBeginPath(c);
    CGContextAddPath(c, path.get());
}

// Fills and outlines inside the rectangle, so neighbours never overlap.
void drawBox(CGContextRef c, CGRect r, double radius, Rgba fill, Rgba border, double lineWidth) {
    setFill(c, fill);
    roundedRect(c, r, radius);
    CGContextFillPath(c);
    const double h = lineWidth / 2;
    CGContextSetRGBStrokeColor(c, border.r, border.g, border.b, border.a);
    CGContextSetLineWidth(c, lineWidth);
    roundedRect(c, {{r.minX() + h, r.minY() + h}, {r.size.width - lineWidth, r.size.height - lineWidth}},
                std::max(0.0, radius - h));
    CGContextStrokePath(c);
}

void drawText(CGContextRef c, const std::string& text, CGRect r, const UIFont* font, Rgba colour) {
    if (text.empty() || r.size.height <= 0) return;
    setFill(c, colour);
    drawCentredInRect(text, r, font, UILineBreakModeWordWrap, UITextAlignmentCenter);
}

void drawButtons(CGContextRef c, const AlertContent& content, const AlertLayout& layout, const ButtonLook& normal,
                 const ButtonLook& cancel, const ButtonLook& destructive) {
    auto font = buttonFont();
    for (std::size_t i = 0; i < layout.buttons.size() && i < content.buttons.size(); ++i) {
        const long index = long(i);
        const ButtonLook& look = index == content.destructiveIndex ? destructive
                                 : index == content.cancelIndex    ? cancel
                                                                   : normal;
        const CGRect r = layout.buttons[i];
        drawBox(c, r, kButtonRadius, look.fill, look.border, 1);
        // One line: a long title is cut at the button's end rather than wrapped out of it.
        setFill(c, look.text);
        const double lineH = std::min(r.size.height, sizeWithFont("X", font.get()).height);
        drawInRect(content.buttons[i], {{r.minX() + 6, r.midY() - lineH / 2}, {r.size.width - 12, lineH}}, font.get(),
                   UILineBreakModeTailTruncation, UITextAlignmentCenter);
    }
}

// Keeps the drawing helpers, which draw into the current context, on `c`.
struct CurrentContext {
    explicit CurrentContext(CGContextRef c) { UIGraphicsPushContext(c); }
    ~CurrentContext() { UIGraphicsPopContext(); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
};

}  // namespace

AlertLayout layoutAlert(const AlertContent& content, CGRect screen) {
    AlertLayout l;
    const double width = std::min(kAlertWidth, screen.size.width - 2 * kScreenMargin);
    const double inner = width - 2 * kAlertPad;
    const std::size_t n = content.buttons.size();
    const double buttonsHeight = n == 0 ? 0 : n == 2 ? kButtonHeight : double(n) * kButtonHeight + double(n - 1) * kGap;

    double titleH = wrappedHeight(content.title, titleFont().get(), inner);
    double messageH = wrappedHeight(content.message, messageFont().get(), inner);
    auto total = [&] {
        double h = kAlertPad + titleH;
        if (messageH > 0) h += (titleH > 0 ? kGap : 0) + messageH;
        if (n > 0) h += (titleH + messageH > 0 ? kAlertPad : 0) + buttonsHeight;
        return h + kAlertPad;
    };
    // A message too long for the screen is cut; the buttons always show.
    const double room = screen.size.height - 2 * kScreenMargin;
    if (total() > room) messageH = std::max(0.0, messageH - (total() - room));
    if (total() > room) titleH = std::max(0.0, titleH - (total() - room));

    const double height = total();
    l.box = {{screen.minX() + (screen.size.width - width) / 2, screen.minY() + (screen.size.height - height) / 2},
             {width, height}};
    const double x = l.box.minX() + kAlertPad;
    double y = l.box.minY() + kAlertPad;
    l.title = {{x, y}, {inner, titleH}};
    y += titleH;
    if (messageH > 0) y += titleH > 0 ? kGap : 0;
    l.message = {{x, y}, {inner, messageH}};
    y += messageH;
    if (titleH + messageH > 0) y += kAlertPad;
    if (n == 2) {
        const double w = (inner - kGap) / 2;
        l.buttons = {{{x, y}, {w, kButtonHeight}}, {{x + w + kGap, y}, {w, kButtonHeight}}};
    } else {
        for (std::size_t i = 0; i < n; ++i)
            l.buttons.push_back({{x, y + double(i) * (kButtonHeight + kGap)}, {inner, kButtonHeight}});
    }
    return l;
}

AlertLayout layoutActionSheet(const AlertContent& content, CGRect screen) {
    AlertLayout l;
    const double inner = screen.size.width - 2 * kSheetMargin;
    const std::size_t n = content.buttons.size();
    const double titleH = wrappedHeight(content.title, sheetTitleFont().get(), inner);
    double height = kSheetPad + titleH + (titleH > 0 ? kSheetPad : 0);
    const double firstButton = height;
    height += n == 0 ? 0 : double(n) * kButtonHeight + double(n - 1) * kGap;
    height += kSheetPad + kGap;
    // Drawn where the slide up ends: resting on the bottom of the screen.
    l.box = {{screen.minX(), screen.maxY() - height}, {screen.size.width, height}};
    l.title = {{l.box.minX() + kSheetMargin, l.box.minY() + kSheetPad}, {inner, titleH}};
    l.message = {{l.box.minX() + kSheetMargin, l.title.maxY()}, {inner, 0}};
    for (std::size_t i = 0; i < n; ++i)
        l.buttons.push_back(
            {{l.box.minX() + kSheetMargin, l.box.minY() + firstButton + double(i) * (kButtonHeight + kGap)},
             {inner, kButtonHeight}});
    return l;
}

long alertButtonAt(const AlertLayout& layout, CGPoint p) {
    for (std::size_t i = 0; i < layout.buttons.size(); ++i)
        if (layout.buttons[i].contains(p)) return long(i);
    return -1;
}

void drawAlert(CGContextRef c, const AlertContent& content, const AlertLayout& layout, CGRect screen) {
    if (!c) return;
    CurrentContext current(c);
    CGContextSaveGState(c);
    setFill(c, kDim);
    CGContextFillRect(c, screen);
    drawBox(c, layout.box, kAlertRadius, kAlertFill, kAlertBorder, 2);
    // The glass sheen across the top of the box.
    CGContextSaveGState(c);
    roundedRect(c, layout.box, kAlertRadius);
    CGContextClip(c);
    setFill(c, {1, 1, 1, 0.08});
    CGContextFillRect(c, {layout.box.origin, {layout.box.size.width, std::min(layout.box.size.height / 2, 28.0)}});
    CGContextRestoreGState(c);
    drawText(c, content.title, layout.title, titleFont().get(), kWhite);
    drawText(c, content.message, layout.message, messageFont().get(), kWhite);
    drawButtons(c, content, layout, kAlertButton, kAlertCancel, kAlertButton);
    CGContextRestoreGState(c);
}

void drawActionSheet(CGContextRef c, const AlertContent& content, const AlertLayout& layout, CGRect screen) {
    if (!c) return;
    CurrentContext current(c);
    CGContextSaveGState(c);
    setFill(c, kDim);
    CGContextFillRect(c, screen);
    setFill(c, kSheetFill);
    CGContextFillRect(c, layout.box);
    setFill(c, {1, 1, 1, 0.25});
    CGContextFillRect(c, {layout.box.origin, {layout.box.size.width, 1}});
    drawText(c, content.title, layout.title, sheetTitleFont().get(), kSheetTitle);
    drawButtons(c, content, layout, kSheetButton, kSheetCancel, kSheetDestructive);
    CGContextRestoreGState(c);
}

}  // namespace uikit

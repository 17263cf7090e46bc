/*
 * Paints a search field and reports its Search key to a delegate. The text and placeholder setters
 * store a string and ask for a redraw; drawRect then picks which of the two to show. The delegate
 * is held weakly and asked whether it answers the message before it is sent. The class is also
 * registered with the runtime, so its properties can be reached by selector.
 */
#include "uikit/controls/ui_search_bar.h"

#include "objc/class_builder.h"
#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/cg_path.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/ui_font.h"

namespace uikit {

UISearchBar::UISearchBar() { setFrame({{0, 0}, {320, 44}}); }

Ref<UISearchBar> UISearchBar::create(CGRect frame) {
    auto bar = objc::make<UISearchBar>();
    bar->setFrame(frame);
    return bar;
}

void UISearchBar::setText(const std::string& t) {
    text_ = t;
    setNeedsDisplay();
}

void UISearchBar::setPlaceholder(const std::string& p) {
    placeholder_ = p;
    setNeedsDisplay();
}

void UISearchBar::searchButtonClicked() {
    // The lock gives a strong reference, so the delegate stays alive through the call even if its
    // handler drops the last other one. The method is optional for a delegate, hence the
    // respondsTo check.
    auto d = delegate_.lock();
    if (d && objc::respondsTo(Value(d), "searchBarSearchButtonClicked:"))
        objc::send(d, "searchBarSearchButtonClicked:", Value(static_cast<objc::Object*>(this)));
}

void UISearchBar::drawRect(CGRect) {
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    CGContextSetRGBFillColor(ctx, 0.79, 0.81, 0.84, 1);
    CGContextFillRect(ctx, {{0, 0}, b.size});
    // Insets of 6 at the sides and 7 above and below: a 320 by 44 bar gets a 308 by 30 field with
    // corner radius 15. The clamp keeps a tiny bar from giving a negative size.
    const CGRect field{{6, 7}, {std::max(0.0, b.size.width - 12), std::max(0.0, b.size.height - 14)}};
    auto path = CGPathCreateMutable();
    CGPathAddRoundedRect(path.get(), nullptr, field, field.size.height / 2, field.size.height / 2);
    CGContextBeginPath(ctx);
    CGContextAddPath(ctx, path.get());
    CGContextSetGrayFillColor(ctx, 1, 1);
    CGContextFillPath(ctx);
    // Filling consumed the context's path, so the outline has to be added again before it can be
    // stroked.
    CGContextBeginPath(ctx);
    CGContextAddPath(ctx, path.get());
    CGContextSetRGBStrokeColor(ctx, 0.6, 0.62, 0.65, 1);
    CGContextSetLineWidth(ctx, 1);
    CGContextStrokePath(ctx);
    const bool empty = text_.empty();
    if (empty) CGContextSetGrayFillColor(ctx, 0.6, 1);
    else CGContextSetGrayFillColor(ctx, 0, 1);
    auto font = UIFont::systemFontOfSize(15);
    // A further 12 points at each side keep the text off the round ends: for a 320 wide bar it
    // starts at x 18 and is 284 wide.
    const CGRect line{{field.origin.x + 12, field.origin.y}, {std::max(0.0, field.size.width - 24), field.size.height}};
    drawCentredInRect(empty ? placeholder_ : text_, line, font.get(), UILineBreakModeTailTruncation,
                      UITextAlignmentLeft);
}

std::string UISearchBar::treeLabel() const {
    return text_.empty() ? "UISearchBar placeholder \"" + placeholder_ + "\"" : "UISearchBar \"" + text_ + "\"";
}

void registerSearchBarClass() {
    objc::ClassBuilder<UISearchBar>("UISearchBar", "UIView")
        .method<&UISearchBar::text>("text")
        .method<&UISearchBar::setText>("setText:")
        .method<&UISearchBar::placeholder>("placeholder")
        .method<&UISearchBar::setPlaceholder>("setPlaceholder:")
        .method<&UISearchBar::delegate>("delegate")
        .method<&UISearchBar::setDelegate>("setDelegate:");
}

}  // namespace uikit

/*
 * Gathers a single UTF-8 string, with style spans and box positions kept as byte offsets, and lays
 * it out with pango on demand. The building calls append and mark the cached layout stale;
 * measuring and drawing go through layoutFor, which rebuilds when the cache is stale or the width
 * differs. An inline box is one placeholder character whose shape attribute gives it the box's
 * size, so pango wraps it along with the text. Rectangles come back in points, relative to the
 * layout's top left.
 */
#include "uikit/graphics/rich_text_layout.h"

#include <algorithm>

#include "uikit/graphics/pango_units.h"
#include "uikit/graphics/text_layout.h"

namespace uikit {

namespace {

using namespace pango_units;

// The baseline of the line holding the byte index, in layout points.
double baselineAt(PangoLayout* layout, int index) {
    int lineNumber = 0, x = 0;
    pango_layout_index_to_line_x(layout, index, FALSE, &lineNumber, &x);
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    for (int i = 0; i < lineNumber && pango_layout_iter_next_line(it); ++i) {
    }
    const double baseline = fromPango(pango_layout_iter_get_baseline(it));
    pango_layout_iter_free(it);
    return baseline;
}

}  // namespace

RichTextLayout::RichTextLayout(Ref<UIFont> font) : font_(font ? std::move(font) : UIFont::systemFontOfSize(15)) {}

RichTextLayout::~RichTextLayout() {
    if (layout_) g_object_unref(layout_);
}

void RichTextLayout::addText(std::string_view utf8, TextStyle style) {
    if (utf8.empty()) return;
    const std::size_t start = text_.size();
    // Invalid bytes would make pango refuse the whole flow.
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
        text_.append(utf8);
    } else {
        // Replacement characters can make the text longer than the input, so the span's end is
        // read from text_ after the append, not worked out from utf8.size().
        gchar* fixed = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
        text_.append(fixed);
        g_free(fixed);
    }
    // Touching pieces of equal style share a span: bold "ab" then bold "cd" gives one span 0 to 4.
    // A box or line break between them leaves a gap, so a new span starts.
    if (!spans_.empty() && spans_.back().end == start && spans_.back().style == style) spans_.back().end = text_.size();
    else spans_.push_back({start, text_.size(), style});
    layoutWidth_ = -1;
}

std::size_t RichTextLayout::addBox(CGSize size) {
    // The index is taken before the append and so names the placeholder's first byte.
    boxes_.push_back({text_.size(), size});
    text_.append(kObjectReplacement);
    layoutWidth_ = -1;
    return boxes_.size() - 1;
}

void RichTextLayout::endBlock() {
    if (!text_.empty() && text_.back() != '\n') addLineBreak();
}

void RichTextLayout::addLineBreak() {
    text_.push_back('\n');
    layoutWidth_ = -1;
}

// The result stays owned by this object and is released at the next rebuild, so callers must not
// unref it or hold on to it.
PangoLayout* RichTextLayout::layoutFor(double width) {
    if (layout_ && layoutWidth_ == width) return layout_;
    if (layout_) g_object_unref(layout_);
    layout_ = makeTextLayout(text_, font_.get(), width, 0, UILineBreakModeWordWrap, UITextAlignmentLeft);
    layoutWidth_ = width;
    // Works on a copy of the attributes the layout already has, because setting a list replaces
    // the old one and would lose them.
    PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout_));
    if (!attrs) attrs = pango_attr_list_new();
    for (const Span& s : spans_) {
        if (s.style.bold) insertAttr(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD), s.start, s.end);
        if (s.style.italic) insertAttr(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC), s.start, s.end);
        if (s.style.link) insertAttr(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), s.start, s.end);
    }
    for (const Box& b : boxes_) {
        // The box stands on the baseline: its whole height is above it.
        PangoRectangle r{0, -toPango(b.size.height), toPango(b.size.width), toPango(b.size.height)};
        // Pango measures y downwards from the baseline: a box 20 points high gets y -20480 and
        // height 20480, so its bottom is at 0. The range covers all three bytes of the
        // placeholder.
        insertAttr(attrs, pango_attr_shape_new(&r, &r), b.index, b.index + kObjectReplacement.size());
    }
    pango_layout_set_attributes(layout_, attrs);
    // The layout holds its own reference to the list, so only ours is given up.
    pango_attr_list_unref(attrs);
    return layout_;
}

CGSize RichTextLayout::sizeForWidth(double width) {
    PangoRectangle logical;
    pango_layout_get_extents(layoutFor(width), nullptr, &logical);
    // Adding the offset measures from the layout's origin to the far edge, so text that does not
    // start at 0 still fits in the size.
    return {fromPango(logical.x + logical.width), fromPango(logical.y + logical.height)};
}

CGRect RichTextLayout::boxRect(std::size_t box, double width) {
    if (box >= boxes_.size()) return {};
    PangoLayout* layout = layoutFor(width);
    const int index = static_cast<int>(boxes_[box].index);
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, index, &pos);
    const CGSize size = boxes_[box].size;
    // The top is derived from the baseline the box stands on: baseline 30 and height 20 give y 10.
    return {{fromPango(pos.x), baselineAt(layout, index) - size.height}, size};
}

CGRect RichTextLayout::caretRect(std::size_t index, double width) {
    PangoLayout* layout = layoutFor(width);
    PangoRectangle strong;
    // An index past the end is clamped, which puts the caret after the last character.
    pango_layout_get_cursor_pos(layout, static_cast<int>(std::min(index, text_.size())), &strong, nullptr);
    return {{fromPango(strong.x), fromPango(strong.y)}, {1, fromPango(strong.height)}};
}

void RichTextLayout::draw(CGContextRef ctx, CGPoint origin, double width, const UIColor* linkColor) {
    if (!ctx || text_.empty()) return;
    PangoLayout* layout = layoutFor(width);
    cairo_t* cr = ctx->cairo();
    const auto& s = ctx->state();
    cairo_save(cr);
    // cairo_save does not cover the path. One left by the caller is cleared here, and the point
    // set by cairo_move_to is cleared after drawing.
    cairo_new_path(cr);
    if (linkColor) {
        // Colour goes in as an attribute so that links keep theirs while the
        // rest takes the context's fill colour.
        PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout));
        // Pango takes 16-bit components: 0.5 becomes 32767, the fraction being cut off.
        auto c16 = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
        for (const Span& sp : spans_)
            if (sp.style.link)
                insertAttr(
                    attrs,
                    pango_attr_foreground_new(c16(linkColor->red()), c16(linkColor->green()), c16(linkColor->blue())),
                    sp.start, sp.end);
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
        layoutWidth_ = -1;  // the next query lays out afresh without the colours
    }
    cairo_set_source_rgba(cr, s.fill[0], s.fill[1], s.fill[2], s.fill[3] * s.alpha);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace uikit

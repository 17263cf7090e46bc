/*
 * Collects styled text, boxes and line breaks into one UTF-8 buffer and has Pango lay them out as
 * a single paragraph flow. The adding methods append to the buffer and note byte offsets, the unit
 * Pango uses for its indices too. layout() turns those notes into Pango attributes, then stores
 * the total size and the box rectangles. Hit testing, rectangles and drawing read that result, so
 * layout() must run first and again after content is added.
 */
#include "uikit/web/inline_flow.h"

#include <algorithm>

#include "uikit/graphics/pango_units.h"
#include "uikit/graphics/text_layout.h"
#include "uikit/graphics/ui_font.h"

namespace uikit {

namespace {

using namespace pango_units;

// The walk stops at the last line if the number is too large. The result is measured from the top
// of the layout, not of the line.
double baselineOfLine(PangoLayout* layout, int lineNumber) {
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    for (int i = 0; i < lineNumber && pango_layout_iter_next_line(it); ++i) {
    }
    const double baseline = fromPango(pango_layout_iter_get_baseline(it));
    pango_layout_iter_free(it);
    return baseline;
}

// Only these ASCII characters are blank; a no-break space is two other bytes in UTF-8 and counts
// as content.
bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

}  // namespace

InlineFlow::~InlineFlow() {
    if (layout_) g_object_unref(layout_);
}

void InlineFlow::addText(std::string_view utf8, const InlineStyle& style, const webkit::DOMElement* element) {
    if (utf8.empty()) return;
    const std::size_t start = text_.size();
    // Invalid bytes would make pango refuse the whole flow.
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
        text_.append(utf8);
    } else {
        // The repair can lengthen the text, as a bad byte becomes a three-byte replacement
        // character: "ab" plus one bad byte grows from 3 to 5. Run ends are therefore taken from
        // the buffer, not from the input size.
        gchar* fixed = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
        text_.append(fixed);
        g_free(fixed);
    }
    // Joins only adjoining text: "ab" then "cd" in one style and element gives one run 0-4, but
    // with a line break between them the runs are 0-2 and 3-5.
    if (!runs_.empty() && runs_.back().end == start && runs_.back().style == style &&
        runs_.back().element.get() == element)
        runs_.back().end = text_.size();
    else runs_.push_back({start, text_.size(), style, element});
}

// The placeholder holds the box's position in the text. The returned number is the one boxRect()
// takes, whose rectangle stays empty until layout().
std::size_t InlineFlow::addBox(CGSize size, const webkit::DOMElement* element) {
    boxes_.push_back({text_.size(), size, element, {}});
    text_.append(kObjectReplacement);
    return boxes_.size() - 1;
}

void InlineFlow::addLineBreak() { text_.push_back('\n'); }

// One box makes the flow non-empty, whatever its size; line breaks alone do not.
bool InlineFlow::empty() const { return boxes_.empty() && std::all_of(text_.begin(), text_.end(), isBlank); }

void InlineFlow::layout(double width) {
    if (layout_) g_object_unref(layout_);
    auto font = UIFont::systemFontOfSize(baseSize_);
    // A width of 0.4 is raised to 1, while zero and negative widths are passed on as 0.
    layout_ = makeTextLayout(text_, font.get(), width > 0 ? std::max(width, 1.0) : 0, 0, UILineBreakModeWordWrap,
                             UITextAlignmentLeft);
    // The list belongs to the layout and may be null, so the flow extends its own copy, which
    // keeps the attributes already set by makeTextLayout.
    PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout_));
    if (!attrs) attrs = pango_attr_list_new();
    for (const Run& r : runs_) {
        if (r.style.size != baseSize_)
            insertAttr(attrs, pango_attr_size_new_absolute(toPango(r.style.size)), r.start, r.end);
        if (r.style.bold) insertAttr(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD), r.start, r.end);
        if (r.style.italic) insertAttr(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC), r.start, r.end);
        if (r.style.mono) insertAttr(attrs, pango_attr_family_new("DejaVu Sans Mono"), r.start, r.end);
        if (r.style.link) {
            insertAttr(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), r.start, r.end);
            insertAttr(attrs, pango_attr_foreground_new(0, 0x3333, 0xCCCC), r.start, r.end);
        }
    }
    for (const Box& b : boxes_) {
        // The box stands on the baseline, its whole height above it, with
        // room around it so that boxes side by side or line over line do
        // not touch.
        PangoRectangle r{0, -toPango(b.size.height + kBoxMargin), toPango(b.size.width + 2 * kBoxMargin),
                         toPango(b.size.height + 2 * kBoxMargin)};
        // A shape's y counts downwards from the baseline: a box 10 high reaches 10 plus the margin
        // above it and one margin below.
        insertAttr(attrs, pango_attr_shape_new(&r, &r), b.index, b.index + kObjectReplacement.size());
    }
    pango_layout_set_attributes(layout_, attrs);
    // The layout holds its own reference by now, so this one is released.
    pango_attr_list_unref(attrs);

    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    size_ = {fromPango(logical.x + logical.width), fromPango(logical.y + logical.height)};
    for (Box& b : boxes_) {
        const int index = static_cast<int>(b.index);
        PangoRectangle pos;
        pango_layout_index_to_pos(layout_, index, &pos);
        int line = 0, x = 0;
        pango_layout_index_to_line_x(layout_, index, FALSE, &line, &x);
        // The left margin is skipped, and the top follows from the baseline: with baseline 30 and
        // height 10 the box spans 20 to 30.
        b.rect = {{fromPango(pos.x) + kBoxMargin, baselineOfLine(layout_, line) - b.size.height}, b.size};
    }
}

CGRect InlineFlow::boxRect(std::size_t box) const { return box < boxes_.size() ? boxes_[box].rect : CGRect{}; }

const webkit::DOMElement* InlineFlow::textElementAt(CGPoint p) const {
    if (!layout_ || p.x < 0 || p.y < 0 || p.x > size_.width || p.y > size_.height) return nullptr;
    int index = 0, trailing = 0;
    // Fails for a point beside the text, such as right of a short line. An index on a box or line
    // break lies in no run and gives null as well.
    if (!pango_layout_xy_to_index(layout_, toPango(p.x), toPango(p.y), &index, &trailing)) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    for (const Run& r : runs_)
        if (at >= r.start && at < r.end) return r.element.get();
    return nullptr;
}

CGRect InlineFlow::textRectOf(const webkit::DOMElement* element) const {
    if (!layout_ || !element) return {};
    auto first = std::find_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.element.get() == element; });
    if (first == runs_.end()) return {};
    // Adjoining runs of the element, split by style, are joined: 0-4 and 4-9 stop at 9. Text of
    // the same element after a gap is left out.
    std::size_t stop = first->end;
    for (auto it = std::next(first); it != runs_.end() && it->element.get() == element && it->start == stop; ++it)
        stop = it->end;
    PangoRectangle head, tail;
    pango_layout_index_to_pos(layout_, static_cast<int>(first->start), &head);
    // The last character's line may come after the first's.
    const char* lastChar = g_utf8_find_prev_char(text_.c_str(), text_.c_str() + stop);
    pango_layout_index_to_pos(layout_, static_cast<int>(lastChar ? lastChar - text_.c_str() : first->start), &tail);
    const double left = fromPango(head.x);
    // Text that wraps yields its first line only, stretched to the flow's right edge: from 40 in a
    // flow 200 wide, the width is 160. Right-to-left text can put the right edge before the left,
    // hence the clamp to 0.
    const double right = tail.y == head.y ? fromPango(tail.x + tail.width) : size_.width;
    return {{left, fromPango(head.y)}, {std::max(0.0, right - left), fromPango(head.height)}};
}

void InlineFlow::draw(_cairo* cr, CGPoint origin, const double rgba[4]) const {
    if (!layout_ || text_.empty()) return;
    cairo_save(cr);
    // cairo_save does not cover the current path, so it is cleared before and after. The origin is
    // the layout's top left corner, and links keep their own colour over `rgba`.
    cairo_new_path(cr);
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3]);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout_);
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace uikit

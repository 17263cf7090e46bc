/*
 * Lays text out with pango, measures the lines and paints them through cairo. Measuring and
 * drawing both build their layout in makeTextLayout, split it with linesOf and keep the lines that
 * linesThatFit accepts, so a change to wrapping or fitting belongs in those helpers. The layouts
 * are made for one call and released before it returns; what lasts between calls is one pango
 * context per thread. Drawing also depends on the current graphics context, from which it takes
 * the fill colour and the overall alpha.
 */
#include "uikit/graphics/text_drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/text_layout.h"

namespace uikit {

namespace {

// At 1024 pango units to the point this limit gives 1.024e9, which still fits in an int.
constexpr double kMaxPangoExtent = 1e6;  // points; pango units overflow far beyond

int toPango(double points) { return static_cast<int>(std::min(points, kMaxPangoExtent) * PANGO_SCALE); }

// Whole points, forgiving rounding noise just above a whole number.
double roundUp(double v) { return std::ceil(v - 1e-4); }

// One laid-out line, in points from the layout's top left corner. The line pointer is borrowed
// from the layout, so it must not be used after the layout is unreferenced.
struct Line {
    PangoLayoutLine* line;
    double x, top, baseline, width, height;
};

std::vector<Line> linesOf(PangoLayout* layout) {
    std::vector<Line> out;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        out.push_back({pango_layout_iter_get_line_readonly(it), logical.x / double(PANGO_SCALE),
                       logical.y / double(PANGO_SCALE), pango_layout_iter_get_baseline(it) / double(PANGO_SCALE),
                       logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)});
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return out;
}

// Lines whose bottom lies within the height (small tolerance for rounding).
std::size_t linesThatFit(const std::vector<Line>& lines, double height) {
    // Stops at the first line that sticks out. With three lines of 14 points and a height of 30,
    // the bottoms are 14, 28 and 42, so the answer is 2.
    std::size_t n = 0;
    while (n < lines.size() && lines[n].top + lines[n].height <= height + 0.01) ++n;
    return n;
}

bool truncating(UILineBreakMode mode) {
    return mode == UILineBreakModeHeadTruncation || mode == UILineBreakModeMiddleTruncation ||
           mode == UILineBreakModeTailTruncation;
}

}  // namespace

PangoContext* textContext() {
    // Built on a thread's first call and then reused by that thread. Callers borrow the pointer
    // and must not unref it.
    thread_local PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* ctx = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, opts);
        cairo_font_options_destroy(opts);
        // Keeps fractional glyph positions; rounding them to whole units would change line widths
        // and with them the wrapping.
        pango_context_set_round_glyph_positions(ctx, FALSE);
        return ctx;
    }();
    return context;
}

// Sets the font, text, wrapping, ellipsis and alignment on a fresh layout. A null font means a
// default UIFont, and without a width neither wrapping nor an ellipsis is set up, though line
// breaks in the text still start new lines.
PangoLayout* makeTextLayout(const std::string& text, const UIFont* font, double width, double height,
                            UILineBreakMode mode, UITextAlignment alignment) {
    PangoLayout* layout = pango_layout_new(textContext());
    const std::string descText = font ? font->pangoDescription() : UIFont().pangoDescription();
    PangoFontDescription* desc = pango_font_description_from_string(descText.c_str());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    // Invalid UTF-8 would make pango refuse the whole text; show what is valid.
    const char* end = nullptr;
    // The length is passed explicitly, so a zero byte inside the string also counts as invalid and
    // takes the repair branch. There the repaired copy is zero-terminated, hence the -1, and has
    // to be freed.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    } else {
        gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        pango_layout_set_text(layout, fixed, -1);
        g_free(fixed);
    }

    if (width > 0) {
        pango_layout_set_width(layout, toPango(width));
        // Modes other than character wrap, clip included, break between words and split a word
        // only when it is too wide for a line.
        pango_layout_set_wrap(layout, mode == UILineBreakModeCharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        // An unlimited height such as CGFLOAT_MAX_HEIGHT fails this test, so the text wraps in
        // full and gets no ellipsis.
        if (truncating(mode) && height > 0 && height < kMaxPangoExtent) {
            pango_layout_set_height(layout, toPango(height));
            pango_layout_set_ellipsize(layout, mode == UILineBreakModeHeadTruncation     ? PANGO_ELLIPSIZE_START
                                               : mode == UILineBreakModeMiddleTruncation ? PANGO_ELLIPSIZE_MIDDLE
                                                                                         : PANGO_ELLIPSIZE_END);
        }
    }
    pango_layout_set_alignment(layout, alignment == UITextAlignmentCenter  ? PANGO_ALIGN_CENTER
                                       : alignment == UITextAlignmentRight ? PANGO_ALIGN_RIGHT
                                                                           : PANGO_ALIGN_LEFT);
    return layout;
}

CGSize sizeWithFont(const std::string& text, const UIFont* font) {
    if (text.empty()) return {};
    PangoLayout* layout = makeTextLayout(text, font, 0, 0, UILineBreakModeClip, UITextAlignmentLeft);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // Noise is forgiven but real fractions are not: 20.00005 becomes 20, and 20.2 becomes 21.
    return {roundUp(logical.width / double(PANGO_SCALE)), roundUp(logical.height / double(PANGO_SCALE))};
}

CGSize sizeWithFont(const std::string& text, const UIFont* font, CGSize constraint, UILineBreakMode mode) {
    // The negated comparisons also turn away NaN sizes.
    if (text.empty() || !(constraint.width > 0) || !(constraint.height > 0)) return {};
    PangoLayout* layout = makeTextLayout(text, font, constraint.width, constraint.height, mode, UITextAlignmentLeft);
    const auto lines = linesOf(layout);
    const std::size_t n = linesThatFit(lines, constraint.height);
    double width = 0, height = 0;
    for (std::size_t i = 0; i < n; ++i) {
        width = std::max(width, lines[i].width);
        // The bottom of the last fitting line, not a sum of heights, so any spacing between lines
        // is counted.
        height = lines[i].top + lines[i].height;
    }
    g_object_unref(layout);
    // Rounding up must not push the width past the box.
    return {std::min(roundUp(width), std::floor(constraint.width)), roundUp(height)};
}

CGSize drawInRect(const std::string& text, CGRect rect, const UIFont* font, UILineBreakMode mode,
                  UITextAlignment alignment) {
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!ctx || text.empty() || !(rect.size.width > 0) || !(rect.size.height > 0)) return {};
    PangoLayout* layout = makeTextLayout(text, font, rect.size.width, rect.size.height, mode, alignment);
    const auto lines = linesOf(layout);
    const std::size_t n = linesThatFit(lines, rect.size.height);
    cairo_t* cr = ctx->cairo();
    const auto& s = ctx->state();
    // Text must leave the caller's current path alone.
    cairo_path_t* savedPath = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_source_rgba(cr, s.fill[0], s.fill[1], s.fill[2], s.fill[3] * s.alpha);
    double width = 0, height = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Cairo places glyphs by their baseline, not by the line's top. The line's x already holds
        // the shift for centred or right-aligned text.
        cairo_move_to(cr, rect.origin.x + lines[i].x, rect.origin.y + lines[i].baseline);
        pango_cairo_show_layout_line(cr, lines[i].line);
        width = std::max(width, lines[i].width);
        height = lines[i].top + lines[i].height;
    }
    cairo_new_path(cr);
    cairo_restore(cr);
    if (savedPath->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, savedPath);
    cairo_path_destroy(savedPath);
    // Released only now because the entries in lines point into the layout.
    g_object_unref(layout);
    return {roundUp(width), roundUp(height)};
}

CGSize drawCentredInRect(const std::string& text, CGRect rect, const UIFont* font, UILineBreakMode mode,
                         UITextAlignment alignment) {
    if (text.empty()) return {};
    const CGSize s = sizeWithFont(text, font, rect.size);
    // A text 16 high in a rectangle 40 high starts 12 points down. The new rectangle is only as
    // high as the measured text; the tolerance in linesThatFit covers what roundUp may have shaved
    // off, so the last line is still drawn.
    const CGRect line{{rect.origin.x, rect.origin.y + std::max(0.0, (rect.size.height - s.height) / 2)},
                      {rect.size.width, s.height}};
    return drawInRect(text, line, font, mode, alignment);
}

CGSize drawAtPoint(const std::string& text, CGPoint point, const UIFont* font) {
    const CGSize size = sizeWithFont(text, font);
    if (size.width <= 0) return {};
    // The extra point of width keeps the line from wrapping, since roundUp may answer slightly
    // less than the true width.
    return drawInRect(text, {point, {size.width + 1, size.height}}, font, UILineBreakModeClip, UITextAlignmentLeft);
}

}  // namespace uikit

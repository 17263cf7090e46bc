// Names in Chinese or Japanese and emoji draw as letters: pango finds a font
// for every character (none is a box of hex digits), a CJK character draws
// unlike the box it would be without those fonts, and an emoji keeps its
// colours whatever the text colour.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <string>

#include "pixel_probe.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/text_layout.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/view_renderer.h"

namespace {

constexpr int kWidth = 120, kHeight = 40;

struct Picture {
    cairo_surface_t* surface;
    int unknownGlyphs;
    ~Picture() { cairo_surface_destroy(surface); }
    std::uint32_t at(int x, int y) const {
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
};

// The text laid out as the toolkit lays it out, black on white; without
// fallback pango keeps to the font asked for and draws boxes for what that
// font lacks, which is what the machine drew before the fonts came.
Picture draw(const std::string& text, bool fallback) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = uikit::makeTextLayout(text, uikit::UIFont::systemFontOfSize(24).get(), 0, 0,
                                                uikit::UILineBreakModeClip, uikit::UITextAlignmentLeft);
    if (!fallback) {
        PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout));
        pango_attr_list_insert(attrs, pango_attr_fallback_new(FALSE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 4, 4);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    Picture p{surface, pango_layout_get_unknown_glyphs_count(layout)};
    g_object_unref(layout);
    cairo_destroy(cr);
    return p;
}

int differingPixels(const Picture& a, const Picture& b) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

int inkedPixels(const Picture& p) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) n += p.at(x, y) != 0xffffffffu;
    return n;
}

TEST(ScriptGlyphs, EveryCharacterOfCJKAndEmojiNamesHasAFont) {
    for (const char* text : {"資料.pdf", "報告書.docx", "写真 😀.jpg", "🎉🙂"}) {
        EXPECT_EQ(draw(text, true).unknownGlyphs, 0) << text;
        // Kept to the toolkit's own font, the same text is boxes: the check can fail.
        EXPECT_GT(draw(text, false).unknownGlyphs, 0) << text;
    }
}

TEST(ScriptGlyphs, ACJKCharacterDrawsAsItselfNotAsABox) {
    const Picture zi = draw("資", true), liao = draw("料", true);
    const Picture ziBox = draw("資", false);
    EXPECT_GT(inkedPixels(zi), 40);
    EXPECT_GT(inkedPixels(liao), 40);
    EXPECT_GT(differingPixels(zi, liao), 40) << "two characters, two shapes";
    EXPECT_GT(differingPixels(zi, ziBox), 40) << "the letter, not the box of its code";
}

// Labels as the screens draw them: black text, the emoji in its own colours.
TEST(ScriptGlyphs, ALabelDrawsCJKInInkAndAnEmojiInColour) {
    const struct {
        const char* text;
        bool coloured;
    } cases[] = {{"資料.pdf", false}, {"😀", true}};
    for (const auto& c : cases) {
        auto label = uikit::UILabel::create({{0, 0}, {160, 40}});
        label->setBackgroundColor(uikit::UIColor::whiteColor());
        label->setTextColor(uikit::UIColor::blackColor());
        label->setFont(uikit::UIFont::systemFontOfSize(24));
        label->setText(c.text);
        auto shot = uikit::renderViewTreeToImage(label.get());
        ASSERT_TRUE(shot) << c.text;
        const uikit::CGRect all{{0, 0}, {160, 40}};
        const int ink = pixels::count(*shot, all, [](uikit::RGBA8 p) { return p.r < 128 && p.g < 128 && p.b < 128; });
        const int colour = pixels::count(*shot, all, [](uikit::RGBA8 p) { return !pixels::isGrey(p); });
        if (c.coloured) {
            EXPECT_GT(colour, 200) << c.text;
        } else {
            EXPECT_GT(ink, 40) << c.text;
            EXPECT_EQ(colour, 0) << c.text;
        }
    }
}

}  // namespace

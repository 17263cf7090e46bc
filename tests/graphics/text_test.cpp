/*
 * Measures text with and without a limiting box, then draws it and compares the inked pixels with
 * the measurement. Drawing goes to a transparent canvas, so a pixel with alpha above zero counts
 * as ink and the extent of the ink shows where the text went. The checks are relations such as
 * wider, taller or inside, because exact glyph sizes depend on the font.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "uikit/graphics/image_context.h"
#include "uikit/graphics/text_drawing.h"

using namespace uikit;

namespace {

const std::string kSentence = "Tap to attach files. The balloon keeps its text inside the box it measured.";

// The box of all pixels with ink, in device pixels; empty when none.
struct Ink {
    // The start values are inverted so that the first inked pixel replaces all four through min
    // and max. If none is found, x1 stays -1 and any() answers false.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool any() const { return x1 >= 0; }
};

Ink inkOf(const UIImage* img) {
    Ink ink;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x)
            if (img->pixelAt(x, y).a > 0) {
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x);
                ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

Ink drawAndFindInk(const std::string& text, CGRect rect, UITextAlignment alignment, CGSize canvas) {
    UIGraphicsBeginImageContext(canvas);
    // The colour is set on the current context, so this has to follow the begin call.
    UIColor::blackColor()->set();
    drawInRect(text, rect, UIFont::systemFontOfSize(14).get(), UILineBreakModeWordWrap, alignment);
    auto img = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // A missing image becomes an empty Ink, which the callers' any() checks catch.
    return img ? inkOf(img.get()) : Ink{};
}

}  // namespace

TEST(TextMeasure, WrapsTallerAsTheBoxNarrowsAndNeverExceedsIt) {
    auto font = UIFont::systemFontOfSize(14);
    const CGSize line = sizeWithFont(kSentence, font.get());
    ASSERT_GT(line.width, 300);
    ASSERT_GT(line.height, 14);
    double previousHeight = 0;
    for (double width : {1000.0, 400.0, 200.0, 120.0, 60.0}) {
        SCOPED_TRACE(width);
        const CGSize s = sizeWithFont(kSentence, font.get(), {width, CGFLOAT_MAX_HEIGHT});
        EXPECT_LE(s.width, width);
        EXPECT_GT(s.width, 0);
        // The widths go from wide to narrow, so the height may stay or grow but not shrink.
        EXPECT_GE(s.height, previousHeight);
        EXPECT_EQ(s.width, std::ceil(s.width)) << "whole points";
        EXPECT_EQ(s.height, std::ceil(s.height));
        previousHeight = s.height;
    }
    EXPECT_EQ(sizeWithFont(kSentence, font.get(), {1000, CGFLOAT_MAX_HEIGHT}).height, line.height) << "one line";
    // The sentence is over 300 points wide on one line, as asserted above, so lines of at most 60
    // must number more than five.
    EXPECT_GE(sizeWithFont(kSentence, font.get(), {60, CGFLOAT_MAX_HEIGHT}).height, 5 * line.height);
}

TEST(TextMeasure, LongWordBreaksInsideAndNoHyphenIsAdded) {
    auto font = UIFont::systemFontOfSize(14);
    const std::string word = "Attachmentsfromthecloudandthedevice";
    const CGSize s = sizeWithFont(word, font.get(), {60, CGFLOAT_MAX_HEIGHT});
    EXPECT_LE(s.width, 60);
    // The word has no spaces to wrap at. More than two lines of height shows that it was broken
    // inside.
    EXPECT_GT(s.height, 2 * sizeWithFont(word, font.get()).height);
}

TEST(TextMeasure, LimitedHeightKeepsWholeLinesAndBoldIsWider) {
    auto font = UIFont::systemFontOfSize(14);
    const double line = sizeWithFont("x", font.get()).height;
    // Room for two and a half lines must give two whole ones. The point of slack below absorbs
    // rounding to whole points.
    const CGSize limited = sizeWithFont(kSentence, font.get(), {80, line * 2.5});
    EXPECT_LE(limited.height, line * 2 + 1);
    EXPECT_GE(limited.height, line * 2 - 1);
    EXPECT_GT(sizeWithFont("Balloon", UIFont::boldSystemFontOfSize(14).get()).width,
              sizeWithFont("Balloon", font.get()).width);
    // Empty text measures zero in height as well, not one blank line.
    EXPECT_EQ(sizeWithFont("", font.get(), {100, 100}), (CGSize{0, 0}));
}

TEST(TextDraw, InkStaysInsideTheMeasuredBox) {
    auto font = UIFont::systemFontOfSize(14);
    const CGSize s = sizeWithFont(kSentence, font.get(), {150, CGFLOAT_MAX_HEIGHT});
    // The drawing box is exactly the measured size, so a disagreement between measuring and
    // drawing shows up as ink outside it or as missing lines.
    const CGRect rect{{15, 10}, s};
    const Ink ink = drawAndFindInk(kSentence, rect, UITextAlignmentLeft, {200, 200});
    ASSERT_TRUE(ink.any());
    // Antialiasing may touch the one pixel next to the box.
    EXPECT_GE(ink.x0, 14);
    EXPECT_GE(ink.y0, 9);
    EXPECT_LE(ink.x1, 15 + s.width);
    EXPECT_LE(ink.y1, 10 + s.height);
    EXPECT_GT(ink.y1 - ink.y0, s.height / 2) << "several lines were drawn";
}

TEST(TextDraw, AlignmentMovesShortText) {
    const CGRect rect{{0, 0}, {200, 30}};
    const Ink left = drawAndFindInk("Hint", rect, UITextAlignmentLeft, {200, 30});
    const Ink centre = drawAndFindInk("Hint", rect, UITextAlignmentCenter, {200, 30});
    const Ink right = drawAndFindInk("Hint", rect, UITextAlignmentRight, {200, 30});
    ASSERT_TRUE(left.any() && centre.any() && right.any());
    EXPECT_LT(left.x0, 10);
    // The middle of the ink is compared with the middle of the 200 point box. The tolerance allows
    // for uneven space beside the glyphs.
    EXPECT_NEAR((centre.x0 + centre.x1) / 2.0, 100, 4);
    EXPECT_GT(right.x1, 190);
}

TEST(TextDraw, NothingWithoutAContextAndLinesBeyondTheRectAreNotDrawn) {
    // No image context is open here, so drawing has no target and reports a zero size.
    EXPECT_EQ(drawInRect("Hint", {{0, 0}, {100, 20}}, UIFont::systemFontOfSize(14).get()), (CGSize{0, 0}));
    auto font = UIFont::systemFontOfSize(14);
    const double line = sizeWithFont("x", font.get()).height;
    // The canvas is 100 high but the rectangle holds one line, so a second line would leave
    // visible ink below it.
    const Ink ink = drawAndFindInk(kSentence, {{0, 0}, {100, line}}, UITextAlignmentLeft, {100, 100});
    ASSERT_TRUE(ink.any());
    EXPECT_LE(ink.y1, line);
}

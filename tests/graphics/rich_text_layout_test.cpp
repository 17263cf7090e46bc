/*
 * Checks how text and boxes flow at a given width, first through the rectangles reported for boxes
 * and carets, then through drawn pixels. Content is appended in reading order, and a position()
 * taken between two appends later names that place for caretRect. The width is an argument of each
 * query and of draw, so results can be compared only when they were asked for with the same width.
 */
#include <gtest/gtest.h>

#include "uikit/graphics/image_context.h"
#include "uikit/graphics/rich_text_layout.h"

using namespace uikit;

namespace {

TEST(RichTextLayout, BoxesFlowWithTheTextAndStandOnTheBaseline) {
    struct Case {
        const char* what;
        double width;
        bool secondOnNextLine;
    };
    // The two boxes need 200 points besides the text. A width of 400 holds everything on one line;
    // at 150 the first box still fits after the text and the second has to wrap to x 0.
    const Case cases[] = {
        {"room for both", 400, false},
        {"room for one", 150, true},
    };
    for (const auto& c : cases) {
        RichTextLayout flow(UIFont::systemFontOfSize(15));
        flow.addText("Look: ", {});
        const std::size_t tall = flow.addBox({100, 60});
        const std::size_t small = flow.addBox({100, 20});
        const CGRect a = flow.boxRect(tall, c.width), b = flow.boxRect(small, c.width);
        EXPECT_EQ(a.size.width, 100) << c.what;
        EXPECT_EQ(a.size.height, 60) << c.what;
        EXPECT_GT(a.origin.x, 10) << c.what << ": the box follows the text";
        if (c.secondOnNextLine) {
            EXPECT_NEAR(b.origin.x, 0, 0.01) << c.what;
            EXPECT_GE(b.origin.y, a.maxY()) << c.what;
        } else {
            EXPECT_NEAR(b.origin.x, a.maxX(), 0.01) << c.what;
            // The boxes are 60 and 20 high and share a bottom edge, so the top of the smaller one
            // lies 40 points lower.
            EXPECT_NEAR(b.maxY(), a.maxY(), 0.01) << c.what << ": one baseline";
        }
        const CGSize size = flow.sizeForWidth(c.width);
        EXPECT_GE(size.height, b.maxY()) << c.what;
        EXPECT_LE(size.width, c.width + 0.01) << c.what;
    }
}

TEST(RichTextLayout, BlocksDoNotLeaveBlankLinesAndTheCaretFollowsTheText) {
    RichTextLayout flow(UIFont::systemFontOfSize(15));
    flow.addText("first", {});
    flow.endBlock();
    // Ending a block that has already ended must add nothing: the height checked below is two
    // lines, not three.
    flow.endBlock();
    const std::size_t second = flow.position();
    flow.addText("second", {true, false, false});
    const double line = UIFont::systemFontOfSize(15)->lineHeight();
    const CGRect start = flow.caretRect(0, 300), next = flow.caretRect(second, 300);
    EXPECT_NEAR(next.origin.y - start.origin.y, line, 1);
    EXPECT_NEAR(next.origin.x, 0, 0.01);
    EXPECT_GT(flow.caretRect(flow.position(), 300).origin.x, 20);
    EXPECT_NEAR(flow.sizeForWidth(300).height, 2 * line, 2);
}

TEST(RichTextLayout, LinksTakeTheLinkColourAndTheRestTheFillColour) {
    RichTextLayout flow(UIFont::systemFontOfSize(20));
    flow.addText("MMMM", {});
    const std::size_t linkStart = flow.position();
    flow.addText("MMMM", {false, false, true});
    // The caret before the link marks where red ink must stop and blue begin. It holds for the
    // picture because draw gets the same width and starts at x 0.
    const double split = flow.caretRect(linkStart, 400).origin.x;
    // Scale 1 lets pixel columns be compared with the split, which is in points.
    UIGraphicsBeginImageContextWithOptions({400, 40}, true, 1);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, {{0, 0}, {400, 40}});
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    auto blue = UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 1);
    flow.draw(c, {0, 0}, 400, blue.get());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    int red = 0, blueInk = 0, misplaced = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x) {
            const RGBA8 p = image->pixelAt(x, y);
            // Pixels blended with the white page at glyph edges match neither colour and are left
            // out of the counts.
            const bool isRed = p.r > 200 && p.g < 60 && p.b<60, isBlue = p.b> 200 && p.r < 60 && p.g < 60;
            red += isRed;
            blueInk += isBlue;
            misplaced += (isRed && x > split + 1) || (isBlue && x < split - 1);
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blueInk, 50);
    EXPECT_EQ(misplaced, 0);
}

}  // namespace

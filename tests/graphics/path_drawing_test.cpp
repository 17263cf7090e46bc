/*
 * Draws paths into bitmaps and reads single pixels to see where fills, clips, strokes and arcs
 * land. A balloon outline with known corners serves both the drawing test and the geometry
 * queries, which ask the path itself without a bitmap. Path calls build up a current path in the
 * context; filling, clipping or stroking uses it up, so it has to be added again before the next
 * of them. The clip, colours and line width belong to the graphics state, which save and restore
 * bracket, while the current path stays outside it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/cg_path.h"

using namespace uikit;

namespace {

constexpr double kPi = 3.14159265358979323846;

const RGBA8 kClear{0, 0, 0, 0};
const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kBlue{0, 0, 255, 255};

// A pixel read back in points, at the centre of the device pixel.
RGBA8 at(CGContext* c, double x, double y) {
    // Probes are given in points, so the same ones work at both scales: 18.5 is column 18 at scale
    // 1 and 37 at scale 2.
    return c->pixelAt(static_cast<int>(std::floor(x * c->scale())), static_cast<int>(std::floor(y * c->scale())));
}

// A rounded box with a pointer on its bottom edge, built like a balloon:
// arcs with decreasing angle, so the outline runs anticlockwise on screen.
objc::Ref<CGPath> balloonPath() {
    auto p = CGPathCreateMutable();
    // The corner centres span 30 to 70 across and 30 to 50 down. Adding the radius of 10 gives a
    // box of 20 to 80 by 20 to 60, and L puts the tip of the pointer at 60 + 10 = 70.
    const double r = 10, cx = 30, cy = 30, cw = 40, ch = 20, px = 50, L = 10;
    CGPathMoveToPoint(p.get(), nullptr, px - L, cy + ch + r);
    CGPathAddLineToPoint(p.get(), nullptr, px, cy + ch + r + L);
    CGPathAddLineToPoint(p.get(), nullptr, px + L, cy + ch + r);
    // An arc first adds a line from the current point to its own start, which draws the straight
    // sides: here from (60, 60) to (70, 60). The corners must therefore follow in outline order:
    // bottom right, top right, top left, bottom left.
    CGPathAddArc(p.get(), nullptr, cx + cw, cy + ch, r, kPi / 2, 0, true);
    CGPathAddArc(p.get(), nullptr, cx + cw, cy, r, 0, -kPi / 2, true);
    CGPathAddArc(p.get(), nullptr, cx, cy, r, -kPi / 2, kPi, true);
    CGPathAddArc(p.get(), nullptr, cx, cy + ch, r, kPi, kPi / 2, true);
    // Joins the end of the last arc at (30, 60) to the start of the pointer at (40, 60).
    CGPathCloseSubpath(p.get());
    return p;
}

}  // namespace

class PathDrawing : public ::testing::TestWithParam<double> {};

TEST_P(PathDrawing, FillClipAndStrokeLandWhereThePathIs) {
    // Box spans x 20..80, y 20..60; the pointer hangs below to y 70 at x 50.
    auto ctx = CGContext::createBitmap({100, 100}, GetParam());
    CGContext* c = ctx.get();
    auto path = balloonPath();

    // A clip can only shrink within one state, so restoring is the way to get rid of it.
    CGContextSaveGState(c);
    CGContextAddPath(c, path.get());
    CGContextSetFillColorWithColor(c, UIColor::redColor()->CGColor());
    CGContextFillPath(c);
    EXPECT_TRUE(CGContextIsPathEmpty(c)) << "filling consumes the path";

    CGContextAddPath(c, path.get());
    CGContextClip(c);
    CGContextAddPath(c, path.get());
    // A width of 6 puts 3 points on each side of the outline, and the clip keeps the inner 3. On
    // the top edge that leaves blue from y 20 to 23, so 21 is blue and 18.5 stays clear.
    CGContextSetLineWidth(c, 6);
    CGContextSetStrokeColorWithColor(c, UIColor::blueColor()->CGColor());
    CGContextStrokePath(c);
    CGContextRestoreGState(c);

    EXPECT_EQ(at(c, 50, 40), kRed) << "inside, away from the edge";
    // At y 63 the slanted sides are 7 points away horizontally, which is nearly 5 at right angles,
    // so the 3-point stroke does not reach the middle.
    EXPECT_EQ(at(c, 50, 63), kRed) << "inside the pointer";
    EXPECT_EQ(at(c, 50, 21), kBlue) << "inner half of the stroke on the top edge";
    EXPECT_EQ(at(c, 21, 40), kBlue) << "inner half of the stroke on the left edge";
    EXPECT_EQ(at(c, 50, 18.5), kClear) << "outer half of the stroke is clipped away";
    EXPECT_EQ(at(c, 18.5, 40), kClear);
    // The corner's centre is (30, 30), and this point is about 12.7 away from it, beyond the
    // radius of 10.
    EXPECT_EQ(at(c, 21, 21), kClear) << "round corner leaves the square's corner empty";
    EXPECT_EQ(at(c, 30, 66), kClear) << "beside the pointer";
    EXPECT_EQ(at(c, 5, 5), kClear);
    EXPECT_EQ(at(c, 95, 95), kClear);
}

INSTANTIATE_TEST_SUITE_P(Scales, PathDrawing, ::testing::Values(1.0, 2.0));

struct ArcCase {
    double start, end;
    int clockwise;
    bool lowerRight, upperRight, lowerLeft;
};

class ArcDirection : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcDirection, SweepFollowsTheFlippedConvention) {
    // A pie slice from the centre: which quadrants it covers shows the sweep.
    const ArcCase& k = GetParam();
    auto ctx = CGContext::createBitmap({100, 100}, 1);
    CGContext* c = ctx.get();
    // Starting at the centre makes the arc begin with a line out to the rim, and closing the path
    // brings it back, which gives a slice instead of a bare segment.
    CGContextMoveToPoint(c, 50, 50);
    CGContextAddArc(c, 50, 50, 40, k.start, k.end, k.clockwise);
    CGContextClosePath(c);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillPath(c);
    // Compared both ways, so a quarter that should stay empty fails if it is painted. The probes
    // are about 28 from the centre, well inside the radius of 40.
    EXPECT_EQ(at(c, 70, 70) == kRed, k.lowerRight);
    EXPECT_EQ(at(c, 70, 30) == kRed, k.upperRight);
    EXPECT_EQ(at(c, 30, 70) == kRed, k.lowerLeft);
}

// From 0 to pi/2 with flag 0 the sweep covers just the lower right quarter; with flag 1 it goes
// round the other way through the remaining three. The upper left is not probed, so a row with
// three times false is a slice lying there.
INSTANTIATE_TEST_SUITE_P(Cases, ArcDirection,
                         ::testing::Values(
                             // increasing angle turns clockwise on a y-down screen
                             ArcCase{0, kPi / 2, 0, true, false, false}, ArcCase{0, kPi / 2, 1, false, true, true},
                             // the balloon's top-left corner: wraps through 3pi/2
                             ArcCase{kPi, -kPi / 2, 0, false, false, false},
                             ArcCase{-kPi / 2, kPi, 0, true, true, true},
                             ArcCase{-kPi / 2, kPi, 1, false, false, false},
                             ArcCase{kPi / 2, kPi, 0, false, false, true},
                             ArcCase{kPi, kPi / 2, 1, false, false, true}));

TEST(PathDrawing, PathObjectAnswersContainmentAndBounds) {
    auto p = balloonPath();
    const CGRect box = CGPathGetBoundingBox(p.get());
    // A small tolerance is needed because the arcs' end points come from sines and cosines of a
    // rounded pi.
    EXPECT_NEAR(box.minX(), 20, 1e-6);
    EXPECT_NEAR(box.maxX(), 80, 1e-6);
    EXPECT_NEAR(box.minY(), 20, 1e-6);
    EXPECT_NEAR(box.maxY(), 70, 1e-6);
    EXPECT_TRUE(CGPathContainsPoint(p.get(), nullptr, {50, 65}, false));
    EXPECT_FALSE(CGPathContainsPoint(p.get(), nullptr, {21, 21}, false));
    EXPECT_FALSE(CGPathContainsPoint(p.get(), nullptr, {30, 66}, false));
    const auto shift = CGAffineTransformMakeTranslation(100, 0);
    // The shift moves the path, whose box then spans x 120 to 180, so 150 falls inside.
    EXPECT_TRUE(CGPathContainsPoint(p.get(), &shift, {150, 40}, false));
}

TEST(PathDrawing, FillRectLeavesTheCurrentPathAndStateRestores) {
    auto ctx = CGContext::createBitmap({40, 40}, 1);
    CGContext* c = ctx.get();
    // Added before the state is saved, to show that neither the rectangle fill nor the restore
    // drops it.
    CGContextAddRect(c, {{0, 0}, {10, 10}});
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextClipToRect(c, {{20, 20}, {20, 20}});
    // The fill covers the whole bitmap, so just the clip can keep it within 20 to 40.
    CGContextFillRect(c, {{0, 0}, {40, 40}});
    CGContextRestoreGState(c);
    EXPECT_EQ(at(c, 30, 30), kBlue);
    EXPECT_EQ(at(c, 10, 30), kClear) << "clip held during the fill";
    // Restored: black fill, no clip; the first rectangle is still the path.
    CGContextFillPath(c);
    EXPECT_EQ(at(c, 5, 5), (RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(at(c, 15, 5), kClear);
}

/*
 * Draws a white square with a shadow into a bitmap and reads single pixels to see where the shadow
 * falls, how strong it is and what colour it has. The parameterised test repeats this over several
 * blurs and scales, while the plain tests compare blurred with sharp and check that the shadow is
 * part of the saved graphics state. Sample points are chosen from the geometry: the square covers
 * 20 to 40 both ways, so its unblurred shadow covers y 26 to 46.
 */
#include <gtest/gtest.h>

#include "uikit/graphics/cg_context.h"

using namespace uikit;

namespace {

// A white square 20..40 with a shadow, then the clip-and-fill a balloon uses.
objc::Ref<CGContext> drawShadowedSquare(double blur, double scale, bool clipAfter) {
    auto ctx = CGContext::createBitmap({60, 70}, scale);
    CGContext* c = ctx.get();
    const CGRect square{{20, 20}, {20, 20}};
    // The shadow is set inside a saved state so that the blue fill further down casts none of its
    // own.
    CGContextSaveGState(c);
    CGContextSetShadow(c, {0, 6}, blur);
    CGContextAddRect(c, square);
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextFillPath(c);
    CGContextRestoreGState(c);
    if (clipAfter) {
        CGContextAddRect(c, square);
        CGContextClip(c);
        CGContextSetRGBFillColor(c, 0, 0, 1, 1);
        // The rectangle covers the whole bitmap, so the clip alone keeps blue out of the shadow
        // below the square.
        CGContextFillRect(c, {{0, 0}, {60, 70}});
    }
    return ctx;
}

int alphaAt(CGContext* c, double x, double y) {
    // Coordinates are in points and pixels are not: at scale 2, y 43 is read from pixel row 86.
    return c->pixelAt(static_cast<int>(x * c->scale()), static_cast<int>(y * c->scale())).a;
}

}  // namespace

struct ShadowCase {
    double blur, scale;
};

class Shadow : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(Shadow, FallsBelowTheShapeOnly) {
    auto ctx = drawShadowedSquare(GetParam().blur, GetParam().scale, true);
    CGContext* c = ctx.get();
    const RGBA8 below = c->pixelAt(static_cast<int>(30 * c->scale()), static_cast<int>(43 * c->scale()));
    EXPECT_EQ(below.r, 0);
    EXPECT_EQ(below.g, 0);
    EXPECT_EQ(below.b, 0) << "the default shadow is black";
    EXPECT_GT(below.a, 40) << "shadow under the bottom edge";
    // A third of 255 is 85; one more step allows for rounding.
    EXPECT_LE(below.a, 86) << "at most one third alpha";
    EXPECT_EQ(alphaAt(c, 30, 12), 0) << "nothing above: the shadow is offset downwards";
    EXPECT_EQ(alphaAt(c, 30, 62), 0) << "nothing far below";
    EXPECT_EQ(c->pixelAt(static_cast<int>(30 * c->scale()), static_cast<int>(30 * c->scale())), (RGBA8{0, 0, 255, 255}))
        << "the clipped fill covers the shape itself";
}

// Blur 5 runs at both scales, so a blur or offset that ignored the scale could show up at the same
// points.
INSTANTIATE_TEST_SUITE_P(Cases, Shadow, ::testing::Values(ShadowCase{0, 1}, ShadowCase{5, 1}, ShadowCase{5, 2}));

TEST(Shadow, BlurSoftensTheEdge) {
    auto sharp = drawShadowedSquare(0, 1, false);
    auto soft = drawShadowedSquare(6, 1, false);
    // Beside the shadow's own edge (x 17, below the square): only a blurred
    // shadow reaches there.
    EXPECT_EQ(alphaAt(sharp.get(), 17, 43), 0);
    EXPECT_GT(alphaAt(soft.get(), 17, 43), 0);
    // Deep under the sharp shadow it is exactly one third black.
    EXPECT_NEAR(alphaAt(sharp.get(), 30, 44), 85, 1);
    EXPECT_LT(alphaAt(soft.get(), 30, 48), alphaAt(sharp.get(), 30, 44));
}

TEST(Shadow, ColourAndOffRestoredWithState) {
    auto ctx = CGContext::createBitmap({60, 60}, 1);
    CGContext* c = ctx.get();
    CGContextSaveGState(c);
    CGContextSetShadowWithColor(c, {5, 0}, 0, UIColor::redColor()->CGColor());
    CGContextFillRect(c, {{10, 10}, {10, 10}});
    CGContextRestoreGState(c);
    // The square ends at x 20 and its shadow, moved by 5, at x 25, so x 22 sees the shadow alone.
    EXPECT_EQ(c->pixelAt(22, 15), (RGBA8{255, 0, 0, 255})) << "shadow to the right, in its colour";
    CGContextFillRect(c, {{10, 40}, {10, 10}});
    // Same x as above, beside the second square, where a shadow left switched on would reach.
    EXPECT_EQ(c->pixelAt(22, 45).a, 0) << "no shadow after the state is restored";
}

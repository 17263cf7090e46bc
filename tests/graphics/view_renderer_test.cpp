/*
 * Renders a tree of test nodes to an image or a PNG file and probes pixels to check order,
 * clipping, transparency and transforms. The nodes are not real views: they are registered with
 * the runtime under the selectors the renderer sends, and it reads their geometry, colour and
 * children through those messages. Their drawRect: records its calls and can paint or leave the
 * graphics state unbalanced. The node helper registers the class before it makes an object.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/graphics/image_context.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/view_renderer.h"

using namespace uikit;

namespace {

// A node that answers the view selectors the renderer sends, and no more.
class Node : public objc::NSObject {
public:
    CGRect bounds() const { return {{0, 0}, size}; }
    // Derived from the stored origin and size: a node at (10, 10) sized 20 by 20 answers (20, 20).
    // The renderer gets no frame, so a node's place in its parent has to come from this and the
    // bounds.
    CGPoint center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
    double alpha() const { return alphaValue; }
    bool isHidden() const { return hidden; }
    bool clipsToBounds() const { return clips; }
    objc::Value backgroundColor() const { return objc::Value(background); }
    objc::Value transform() const { return objc::Value(CGAffineTransformBox::create(xform)); }
    // A new array is built for each call, in child order, which is also the drawing order: later
    // children cover earlier ones.
    objc::Value subviews() const {
        auto list = foundation::NSArray::create();
        for (const auto& c : children) list->addObject(c);
        return objc::Value(list);
    }
    void drawRect(CGRect rect) {
        drawnRect = rect;
        ++draws;
        if (marker) {
            // Draw through the current context, as view code does.
            CGContextRef c = UIGraphicsGetCurrentContext();
            CGContextSetRGBFillColor(c, 0, 1, 0, 1);
            // Painted at the node's own origin, so the place where the green shows up reveals
            // which coordinates drawRect: was given.
            CGContextFillRect(c, {{0, 0}, {2, 2}});
        }
        if (careless) {
            // Saves, clips to nothing and never restores.
            CGContextRef c = UIGraphicsGetCurrentContext();
            CGContextSaveGState(c);
            // If this empty clip leaked out of the node, nothing drawn after it would appear.
            CGContextClipToRect(c, {{0, 0}, {0, 0}});
        }
    }

    CGPoint origin;
    CGSize size;
    double alphaValue = 1;
    bool hidden = false, clips = false, marker = false, careless = false;
    Ref<UIColor> background;
    CGAffineTransform xform;
    std::vector<Ref<Node>> children;
    CGRect drawnRect;
    int draws = 0;
};

void registerNode() {
    // A static local is initialised once, so the class is registered on the first call and later
    // calls do nothing.
    static const bool done = [] {
        objc::ClassBuilder<Node>("GraphicsTestNode", "NSObject")
            .method<&Node::bounds>("bounds")
            .method<&Node::center>("center")
            .method<&Node::alpha>("alpha")
            .method<&Node::isHidden>("isHidden")
            .method<&Node::clipsToBounds>("clipsToBounds")
            .method<&Node::backgroundColor>("backgroundColor")
            .method<&Node::transform>("transform")
            .method<&Node::subviews>("subviews")
            .method<&Node::drawRect>("drawRect:");
        return true;
    }();
    (void)done;
}

Ref<Node> node(CGRect frame, Ref<UIColor> colour) {
    registerNode();
    auto n = objc::make<Node>();
    n->origin = frame.origin;
    n->size = frame.size;
    n->background = std::move(colour);
    return n;
}

const RGBA8 kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

}  // namespace

TEST(ViewRenderer, DrawsVisibleViewsInOrderWithClipAlphaAndDrawRect) {
    auto root = node({{100, 100}, {60, 40}}, UIColor::whiteColor());  // own position ignored
    auto red = node({{10, 10}, {20, 20}}, UIColor::redColor());
    red->marker = true;
    // This node and the next are black and as large as the root, so drawing either one would
    // blacken the pixels probed below.
    auto hidden = node({{0, 0}, {60, 40}}, UIColor::blackColor());
    hidden->hidden = true;
    auto clear = node({{0, 0}, {60, 40}}, UIColor::blackColor());
    clear->alphaValue = 0;
    auto clipper = node({{40, 0}, {10, 10}}, nullptr);
    clipper->clips = true;
    // The child is 20 by 40 inside a 10 by 10 clipping parent at (40, 0), so blue may appear only
    // in x 40..50, y 0..10.
    auto big = node({{0, 0}, {20, 40}}, UIColor::blueColor());
    clipper->children.push_back(big);
    auto faint = node({{40, 20}, {20, 20}}, UIColor::blackColor());
    faint->alphaValue = 0.5;
    faint->careless = true;
    auto last = node({{0, 30}, {10, 10}}, UIColor::blueColor());
    // The careless node comes just before the last one, which makes the last one the test for
    // leaked state.
    root->children = {red, hidden, clear, clipper, faint, last};

    auto img = renderViewTreeToImage(root.get(), 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (CGSize{60, 40}));
    EXPECT_EQ(img->pixelAt(2, 2), kWhite);
    EXPECT_EQ(img->pixelAt(20, 20), kRed);
    EXPECT_EQ(img->pixelAt(10, 10), kGreen) << "drawRect: draws in the view's own coordinates";
    EXPECT_EQ(img->pixelAt(12, 12), kRed);
    EXPECT_EQ(img->pixelAt(45, 5), kBlue);
    EXPECT_EQ(img->pixelAt(45, 15), kWhite) << "the subview is clipped to its clipping superview";
    const RGBA8 grey = img->pixelAt(50, 30);
    // Black at alpha 0.5 over white leaves 255 * 0.5, about 128, while the opaque root keeps the
    // result's alpha at 255.
    EXPECT_NEAR(grey.r, 128, 2);
    EXPECT_EQ(grey.a, 255);
    EXPECT_EQ(img->pixelAt(5, 35), kBlue) << "a view drawn after one that left its state saved";
    EXPECT_EQ(red->draws, 1);
    // Called once, with the bounds starting at zero and not with the node's position in the root.
    EXPECT_EQ(red->drawnRect, (CGRect{{0, 0}, {20, 20}}));
    // Hidden and fully transparent nodes are skipped entirely, so their drawRect: is not called
    // either.
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(clear->draws, 0);
}

TEST(ViewRenderer, ScaleTransformAboutTheCentreAndPictureScale) {
    auto root = node({{0, 0}, {40, 40}}, UIColor::whiteColor());
    auto box = node({{10, 10}, {20, 20}}, UIColor::redColor());
    // Halved about its centre (20, 20), the box covers points 15..25, which are pixels 30..50 at
    // scale 2. Pixel 24 was inside the unscaled box at 20..60 and is now outside.
    box->xform = CGAffineTransformMakeScale(0.5, 0.5);
    root->children = {box};
    auto img = renderViewTreeToImage(root.get(), 2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 80);
    EXPECT_EQ(img->pixelAt(40, 40), kRed);  // the centre stays put
    EXPECT_EQ(img->pixelAt(24, 24), kWhite) << "shrunk to 10 points about the centre";
    EXPECT_EQ(img->pixelAt(32, 32), kRed);

    const auto path = std::filesystem::temp_directory_path() / "brimlet-render-test.png";
    // Written at scale 1 under a name without @2x, the file loads back as 40 by 40 points.
    ASSERT_TRUE(renderViewTree(root.get(), path.string(), 1));
    auto loaded = UIImage::imageWithContentsOfFile(path.string());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), (CGSize{40, 40}));
    EXPECT_EQ(loaded->pixelAt(20, 20), kRed);
    std::filesystem::remove(path);
    // A file that cannot be written is reported as false.
    EXPECT_FALSE(renderViewTree(root.get(), "/nonexistent-dir/x.png", 1));
}

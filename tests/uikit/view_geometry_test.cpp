// Coordinate conversion, hit testing, autoresizing and the responder chain.
#include "ui_fixture.h"
#include "uikit/controls/ui_control.h"

namespace uitest {
namespace {

TEST_F(UIFixture, ConvertsPointsBetweenAnyTwoViews) {
    // window > a (10,20) > b (5,5) scaled 2x about its centre; window > c (100,200)
    auto a = UIView::create({{10, 20}, {200, 200}});
    auto b = UIView::create({{5, 5}, {40, 40}});
    auto c = UIView::create({{100, 200}, {50, 50}});
    window->addSubview(a);
    a->addSubview(b);
    window->addSubview(c);
    b->setTransform(CGAffineTransformMakeScale(2, 2));  // frame now (-15,-15,80,80) in a
    struct Case {
        UIView* from;
        // A null target stands for the window's coordinates.
        UIView* to;
        CGPoint p, expected;
    } cases[] = {
        {a.get(), nullptr, {0, 0}, {10, 20}},
        {a.get(), c.get(), {0, 0}, {-90, -180}},
        {c.get(), a.get(), {0, 0}, {90, 180}},
        {b.get(), a.get(), {0, 0}, {-15, -15}},
        {b.get(), a.get(), {20, 20}, {25, 25}},
        {b.get(), nullptr, {40, 40}, {75, 85}},
        {c.get(), b.get(), {0, 0}, {(90 + 15) / 2.0, (180 + 15) / 2.0}},
        {a.get(), a.get(), {3, 4}, {3, 4}},
    };
    // Two cases by hand: (40,40) in b is its far corner, (65,65) in a, and so (75,85) in the
    // window. The origin of c lies at (90,180) in a, which is 105 and 195 from b's corner at -15;
    // halved for the scale that gives (52.5, 97.5).
    for (auto& k : cases) {
        CGPoint got = k.from->convertPointToView(k.p, k.to);
        EXPECT_DOUBLE_EQ(got.x, k.expected.x) << k.from->treeLabel();
        EXPECT_DOUBLE_EQ(got.y, k.expected.y);
        // Converting back lands on the start.
        CGPoint back = k.from->convertPointFromView(got, k.to);
        EXPECT_NEAR(back.x, k.p.x, 1e-9);
        EXPECT_NEAR(back.y, k.p.y, 1e-9);
    }
    EXPECT_EQ(b->frame(), CGRectMake(-15, -15, 80, 80));
    // Bounds origin shifts what the subviews show (scrolling).
    a->setBounds({{0, 50}, {200, 200}});
    // b's corner is at -15 in a; the bounds origin takes off 50 and a's own position adds 20, so y
    // becomes -45.
    EXPECT_DOUBLE_EQ(b->convertPointToView({0, 0}, nullptr).y, 20 - 15 - 50);
}

TEST_F(UIFixture, ConvertsRectsThroughMessageSends) {
    auto a = UIView::create({{10, 20}, {100, 100}});
    window->addSubview(a);
    // The empty Value is passed as the nil view, so the result is in window coordinates: 1 + 10
    // and 2 + 20, with the size unchanged.
    Value r = objc::send(a, "convertRect:toView:", CGRectMake(1, 2, 3, 4), Value());
    EXPECT_EQ(r.rect(), CGRectMake(11, 22, 3, 4));
}

TEST_F(UIFixture, HitTestingFindsTheTopmostTouchableView) {
    auto back = UIView::create({{0, 0}, {100, 100}});
    auto front = UIView::create({{50, 50}, {100, 100}});
    auto hidden = UIView::create({{0, 0}, {30, 30}});
    auto inert = UIView::create({{0, 70}, {20, 20}});
    window->addSubview(back);
    window->addSubview(front);
    back->addSubview(hidden);
    back->addSubview(inert);
    // Hidden and inert views stay in the tree with their frames, so only these flags keep them
    // from taking the points tested below.
    hidden->setHidden(true);
    inert->setUserInteractionEnabled(false);
    // (75,75) lies in both back and front, and (5,75) inside the inert view's 0..20 by 70..90, so
    // each point has a rival that must lose.
    struct Case {
        CGPoint p;
        UIView* expected;
    } cases[] = {
        {{10, 10}, back.get()},      // the hidden subview does not take it
        {{75, 75}, front.get()},     // the later sibling is on top
        {{5, 75}, back.get()},       // no interaction: the superview takes it
        {{300, 400}, window.get()},  // nothing else there
    };
    for (auto& k : cases) {
        Value hit = objc::send(window, "hitTest:withEvent:", k.p, Value());
        EXPECT_EQ(hit.object(), k.expected) << k.p.x << "," << k.p.y;
    }
    front->setAlpha(0);
    // (120,120) is inside front, which covers 50 to 150, but outside back, which ends at 100. With
    // front fully transparent only the window is left.
    EXPECT_EQ(objc::send(window, "hitTest:withEvent:", CGPointMake(120, 120), Value()).object(), window.get());
}

TEST_F(UIFixture, AutoresizingFollowsTheMasks) {
    auto parent = UIView::create({{0, 0}, {100, 100}});
    auto width = UIView::create({{10, 10}, {80, 20}});
    width->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto bottomStuck = UIView::create({{0, 80}, {100, 20}});  // keeps its distance to the bottom
    bottomStuck->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);
    auto fill = UIView::create({{0, 0}, {100, 100}});
    fill->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto pinned = UIView::create({{10, 10}, {10, 10}});
    // The subviews must be added before the parent's frame changes, because the masks act on the
    // change from the old size to the new one.
    for (auto& v : {width, bottomStuck, fill, pinned}) parent->addSubview(v);
    parent->setFrame({{0, 0}, {200, 300}});
    // The parent grows by 100 and the flexible width takes all of it: 80 + 100 = 180, with both
    // side margins still 10.
    EXPECT_EQ(width->frame(), CGRectMake(10, 10, 180, 20));
    // The height grows by 200 and the flexible top margin takes it: 80 + 200 = 280, still 20 from
    // the bottom edge.
    EXPECT_EQ(bottomStuck->frame(), CGRectMake(0, 280, 200, 20));
    EXPECT_EQ(fill->frame(), CGRectMake(0, 0, 200, 300));
    // Without a mask the frame stays as it was.
    EXPECT_EQ(pinned->frame(), CGRectMake(10, 10, 10, 10));
}

TEST_F(UIFixture, ResponderChainRunsFromViewsThroughControllersToTheApplication) {
    auto root = objc::make<LogController>("root", nullptr);
    auto nav = UINavigationController::create(root);
    show(nav);
    auto child = UIView::create({{0, 0}, {10, 10}});
    root->view()->addSubview(child);
    std::vector<objc::Object*> chain;
    // Starts with the child's next responder, so the child itself is not in the list, and ends
    // when an answer is no object, which the application's must be.
    for (Value r = objc::send(child, "nextResponder"); r.isObject(); r = objc::send(r, "nextResponder"))
        chain.push_back(r.object());
    // A controller's view is followed by the controller, and root is followed directly by its
    // navigation controller, with none of the views in between.
    std::vector<objc::Object*> expected{root->view(), root.get(), nav.get(), window.get(),
                                        UIApplication::sharedApplication()};
    EXPECT_EQ(chain, expected);

    // A presented controller answers its presenter.
    auto modal = objc::make<LogController>("modal", nullptr);
    root->presentViewControllerAnimatedCompletion(modal, false);
    // Root made the call, yet the answer is the navigation controller that contains it.
    EXPECT_EQ(objc::send(modal, "nextResponder").object(), nav.get());
    EXPECT_EQ(objc::send(modal->view(), "nextResponder").object(), modal.get());
}

TEST_F(UIFixture, ViewsAnswerThroughTheRuntime) {
    // Runtime-made views are the toolkit's own classes.
    Value v = objc::send(objc::sendClass("UIView", "alloc"), "initWithFrame:", CGRectMake(1, 2, 3, 4));
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(objc::send(v, "frame").rect(), CGRectMake(1, 2, 3, 4));
    objc::send(v, "setTag:", 7);
    objc::send(window, "addSubview:", v);
    // The tag is found from the window only because v was added to it on the line before.
    EXPECT_EQ(objc::send(window, "viewWithTag:", 7).object(), v.object());
    EXPECT_EQ(objc::send(v, "window").object(), window.get());
    // The superview is the window, and v is its only subview.
    EXPECT_EQ(objc::send(objc::send(v, "superview"), "subviews").as<foundation::NSArray>()->count(), 1u);
}

}  // namespace
}  // namespace uitest

#include <gtest/gtest.h>

#include "balloon/hint_balloon_view.h"
#include "objc/class_builder.h"
#include "foundation/run_loop.h"
#include "automation/automation.h"
#include "uikit/controllers/ui_view_controller.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/views/ui_window.h"

using bl::HintBalloonView;
using objc::CGRect;
using objc::CGRectMake;

namespace {

class Delegate : public objc::NSObject {
public:
    int told = 0;
    void wasDismissed(const objc::Value&) { ++told; }
};

class BalloonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool once = [] {
            bl::registerHintBalloonViewClass();
            objc::ClassBuilder<Delegate>("BalloonTestDelegate", "NSObject")
                .method<&Delegate::wasDismissed>("hintBalloonViewWasDismissedByUser:");
            uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
            return true;
        }();
        (void)once;
    }
    void SetUp() override {
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        foundation::RunLoop::main().adoptCurrentThread();
        window_ = uikit::UIWindow::create(CGRectMake(0, 0, 320, 480));
        controller_ = uikit::UIViewController::create();
        window_->setRootViewController(controller_);
        window_->makeKeyAndVisible();
        container_ = controller_->view();
        container_->setFrame(CGRectMake(0, 0, 320, 480));
    }
    void TearDown() override {
        foundation::RunLoop::main().runUntilIdle();
        window_.reset();
    }
    objc::Ref<uikit::UIView> target(CGRect frame) {
        auto v = uikit::UIView::create(frame);
        container_->addSubview(v);
        return v;
    }
    static objc::Ref<HintBalloonView> balloon(const std::string& message) {
        return HintBalloonView::initWithMessage(message);
    }

    objc::Ref<uikit::UIWindow> window_;
    objc::Ref<uikit::UIViewController> controller_;
    uikit::UIView* container_ = nullptr;
};

TEST_F(BalloonTest, DefaultMessageBalloonIsThirtyWiderAndFortyTallerThanItsText) {
    auto t = target(CGRectMake(140, 40, 40, 20));  // upper half: balloon below, pointing up
    auto b = balloon("Tap to attach files.");
    b->presentPointingAtViewAnimated(t.get(), false);
    auto font = uikit::UIFont::systemFontOfSize(14);
    objc::CGSize text = uikit::sizeWithFont("Tap to attach files.", font.get(),
                                            objc::CGSize{320.0 * 2 / 3, uikit::CGFLOAT_MAX_HEIGHT});
    EXPECT_EQ(b->pointDirection(), bl::HintBalloonPointDirectionUp);
    EXPECT_DOUBLE_EQ(b->frame().size.width, text.width + 30);
    EXPECT_DOUBLE_EQ(b->frame().size.height, text.height + 40);
    EXPECT_EQ(b->contentFrame().origin, (objc::CGPoint{15, 22}));
    EXPECT_DOUBLE_EQ(b->frame().origin.y, 40 + 20 + 2) << "2 points below the target";
    EXPECT_EQ(b->superview(), container_);
    ASSERT_NE(b->maskView(), nullptr);
    EXPECT_EQ(b->maskView()->frame(), container_->bounds());
}

TEST_F(BalloonTest, DirectionFollowsTheTargetsHalfAndTheMiddleCountsAsLower) {
    struct Case {
        double y;
        int direction;
    };
    // Target 20 high: its centre is y + 10; the container is 480 high.
    const Case cases[] = {{100, bl::HintBalloonPointDirectionUp},
                          {230, bl::HintBalloonPointDirectionDown},
                          {400, bl::HintBalloonPointDirectionDown}};
    for (const auto& c : cases) {
        auto t = target(CGRectMake(100, c.y, 40, 20));
        auto b = balloon("hello");
        b->presentPointingAtViewAnimated(t.get(), false);
        EXPECT_EQ(b->pointDirection(), c.direction) << c.y;
        if (c.direction == bl::HintBalloonPointDirectionDown) {
            EXPECT_EQ(b->contentFrame().origin, (objc::CGPoint{15, 10}));
            double shapeHeight = b->frame().size.height - 8;
            EXPECT_DOUBLE_EQ(b->frame().origin.y + shapeHeight, c.y - 2) << "tip 2 points above the target";
        }
        b->dismissAnimated(false);
    }
}

TEST_F(BalloonTest, StaysInsideTheContainerAndThePointerSlidesWithinItsRange) {
    for (double x : {0.0, 2.0, 150.0, 300.0, 318.0}) {
        auto t = target(CGRectMake(x, 100, 2, 2));
        auto b = balloon("A message of moderate length");
        b->presentPointingAtViewAnimated(t.get(), false);
        CGRect f = b->frame();
        EXPECT_GE(f.origin.x, 0) << x;
        EXPECT_LE(f.maxX(), 320 + 1e-9) << x;
        EXPECT_GE(b->pointerX(), 27) << x;
        EXPECT_LE(b->pointerX(), f.size.width - 27) << x;
        b->dismissAnimated(false);
    }
}

TEST_F(BalloonTest, ZeroMaxWidthWrapsAtTwoThirdsOfTheContainerAndATitleOnlyAddsHeight) {
    std::string longText(400, 'x');
    for (std::size_t i = 7; i < longText.size(); i += 8) longText[i] = ' ';
    auto t = target(CGRectMake(100, 100, 20, 20));
    auto b = balloon(longText);
    b->presentPointingAtViewAnimated(t.get(), false);
    EXPECT_LE(b->contentFrame().size.width, 320.0 * 2 / 3);
    EXPECT_GT(b->contentFrame().size.height, 40);
    double plainWidth = b->contentFrame().size.width;
    double plainHeight = b->contentFrame().size.height;
    b->dismissAnimated(false);

    auto titled = HintBalloonView::initWithTitleMessage("Title", longText);
    titled->presentPointingAtViewAnimated(t.get(), false);
    EXPECT_GT(titled->titleHeight(), 0);
    EXPECT_DOUBLE_EQ(titled->contentFrame().size.width, plainWidth);
    EXPECT_DOUBLE_EQ(titled->contentFrame().size.height, plainHeight + titled->titleHeight());
}

TEST_F(BalloonTest, TapOutsideAlwaysClosesButATapOnTheBalloonOnlyWhenAllowed) {
    auto t = target(CGRectMake(100, 100, 20, 20));
    for (bool disabled : {false, true}) {
        auto delegate = objc::make<Delegate>();
        auto b = balloon("hi");
        b->setDisableTapToDismiss(disabled);
        b->setDelegate(objc::Value(delegate));
        b->presentPointingAtViewAnimated(t.get(), false);
        ASSERT_TRUE(automation::tapView(b.get()).ok());
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(b->superview() == nullptr, !disabled) << "tap on the balloon, disabled=" << disabled;
        if (disabled) {
            ASSERT_TRUE(automation::tapOutside().ok());
            foundation::RunLoop::main().runUntilIdle();
            EXPECT_EQ(b->superview(), nullptr);
        }
        EXPECT_EQ(b->maskView(), nullptr);
        EXPECT_EQ(delegate->told, 1);
    }
}

TEST_F(BalloonTest, TheNotificationHidesEveryBalloonAndTellsEachDelegate) {
    auto t = target(CGRectMake(100, 100, 20, 20));
    auto shown = balloon("shown");
    auto hidden = balloon("never shown");
    auto d1 = objc::make<Delegate>();
    auto d2 = objc::make<Delegate>();
    shown->setDelegate(objc::Value(d1));
    hidden->setDelegate(objc::Value(d2));
    shown->presentPointingAtViewAnimated(t.get(), true);
    objc::send(objc::sendClass("NSNotificationCenter", "defaultCenter"),
               "postNotificationName:object:", bl::HintBalloonViewShouldHideNotification, nullptr);
    EXPECT_EQ(shown->superview(), nullptr) << "at once, without animation";
    EXPECT_FALSE(shown->targetView());
    EXPECT_EQ(d1->told, 1);
    EXPECT_EQ(d2->told, 1);
}

TEST_F(BalloonTest, PopAnimationGrowsThenSettlesOnTheRunLoopClock) {
    auto t = target(CGRectMake(100, 100, 20, 20));
    auto b = balloon("pop");
    b->setAnimation(bl::HintBalloonAnimationPop);
    b->presentPointingAtViewAnimated(t.get(), true);
    EXPECT_DOUBLE_EQ(b->transform().a, 1.1) << "the model holds the first animation's end";
    foundation::RunLoop::main().runFor(0.25);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(b->transform().a, 1.0);
    EXPECT_DOUBLE_EQ(b->alpha(), 1.0);
}

}  // namespace

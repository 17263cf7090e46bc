// Modal presentation and popovers.
#include "ui_fixture.h"
#include "automation/automation.h"
#include "uikit/popover/ui_popover_controller.h"

namespace uitest {
namespace {

using Log = std::vector<std::string>;

TEST_F(UIFixture, ModalPresentationSetsThePresenterAndFailsWhileInProgress) {
    auto root = objc::make<LogController>("root", &log);
    auto nav = UINavigationController::create(root);
    show(nav);
    // Drops what show() logged, so the exact comparisons below see only the callbacks of the
    // presentation.
    log.clear();
    auto first = objc::make<LogController>("first", &log);
    // Asked of a child, the presentation is made by the outermost controller.
    objc::send(root, "presentViewController:animated:completion:", first, true, Value());
    // The presenter is nav although root got the message. The model and the window are already set
    // here, before the run loop has turned and while the animation is still to come.
    EXPECT_EQ(objc::send(first, "presentingViewController").object(), nav.get());
    EXPECT_EQ(nav->presentedViewController(), first.get());
    EXPECT_EQ(first->view()->window(), window.get());

    // A second presentation while the first is still animating fails.
    auto second = objc::make<LogController>("second", &log);
    // The refused controller shares the log, so a view load or appearance callback from it would
    // break the exact comparison below.
    root->presentViewControllerAnimatedCompletion(second, true);
    EXPECT_TRUE(objc::send(second, "presentingViewController").isNil());
    // Lets the animation finish, which ends the state in which a further presentation is refused.
    runLoop();
    EXPECT_EQ(log,
              (Log{"first load", "first willAppear", "root willDisappear", "first didAppear", "root didDisappear"}));

    // Dismissing from the presented controller: the model changes at once,
    // the completion after the animation.
    log.clear();
    bool completed = false;
    // The completion writes to a local by reference, so the run loop has to turn before this test
    // returns.
    first->dismissViewControllerAnimatedCompletion(true, [&] { completed = true; });
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(objc::send(first, "presentingViewController").isNil());
    EXPECT_FALSE(completed);
    // During the dismissal nothing can be presented either.
    root->presentViewControllerAnimatedCompletion(second, false);
    // Refused even though nothing is animated and nav no longer has a presented controller: what
    // counts is that the dismissal of first is still in flight.
    EXPECT_EQ(second->presentingViewController(), nullptr);
    runLoop();
    EXPECT_TRUE(completed);
    EXPECT_EQ(log, (Log{"first willDisappear", "root willAppear", "first didDisappear", "root didAppear"}));
    // The same call as before now succeeds, so the earlier refusal came from the transition and
    // not from the controller.
    root->presentViewControllerAnimatedCompletion(second, false);
    EXPECT_EQ(second->presentingViewController(), nav.get());
}

TEST_F(UIFixture, PresentationFromAControllerOffScreenFails) {
    // Neither controller is given to show(), so loose has no window to present in.
    auto loose = objc::make<LogController>("loose", nullptr);
    auto other = objc::make<LogController>("other", nullptr);
    loose->presentViewControllerAnimatedCompletion(other, false);
    EXPECT_EQ(other->presentingViewController(), nullptr);
}

class PopoverDelegate : public objc::NSObject {
public:
    int told = 0;
    // Counts the messages, so that one can be told from none or from two.
    void did(const Value&) { ++told; }
};

TEST_F(UIFixture, PopoverShowsContentBesideTheRectAndClosesOnATapOutside) {
    objc::ClassBuilder<PopoverDelegate>("TestPopoverDelegate", "NSObject")
        .method<&PopoverDelegate::did>("popoverControllerDidDismissPopover:");
    // The idiom comes first because the window on the next line takes its size from
    // Screen::bounds().
    Screen::configure(UIUserInterfaceIdiomPad);
    window = UIWindow::create(Screen::bounds());
    auto root = objc::make<LogController>("root", nullptr);
    show(root);
    auto anchor = UIView::create({{100, 100}, {40, 30}});
    root->view()->addSubview(anchor);

    // Content is the one controller here that writes to the log.
    auto content = objc::make<LogController>("content", &log);
    Value popover = objc::send(objc::sendClass("UIPopoverController", "alloc"),
                               "initWithContentViewController:", content);
    auto delegate = objc::make<PopoverDelegate>();
    objc::send(popover, "setDelegate:", delegate);
    objc::send(popover, "setPopoverContentSize:", CGSizeMake(320, 560));
    // The rectangle is in the anchor's own coordinates, so its bounds stand for the whole anchor.
    objc::send(popover, "presentPopoverFromRect:inView:permittedArrowDirections:animated:", anchor->bounds(), anchor,
               15, true);
    EXPECT_TRUE(objc::send(popover, "isPopoverVisible").toBool());
    EXPECT_EQ(objc::send(content, "popoverController").object(), popover.object());
    auto* p = popover.as<UIPopoverController>();
    // The private dimming view covers the window; the target rectangle is in it.
    auto* dim = objc::object_getIvar(p, objc::class_getInstanceVariable(p->isa(), "_dimmingView")).as<UIView>();
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->frame(), window->bounds());
    CGRect target =
        objc::object_getIvar(p, objc::class_getInstanceVariable(p->isa(), "_targetRectInDimmingView")).rect();
    // The anchor's origin (0, 0) lies at (100, 100) in root's view, and that view begins 20 points
    // down the window: 100 + 20 gives y = 120.
    EXPECT_EQ(target, CGRectMake(100, 120, 40, 30));
    // Below the anchor, 320 by 560, with the content inside.
    EXPECT_EQ(p->popoverView()->frame().size, CGSizeMake(320, 560));
    // The target ends at 120 + 30 = 150, so the popover has to start at 150 or lower.
    EXPECT_GE(p->popoverView()->frame().minY(), target.maxY());
    EXPECT_EQ(content->view()->superview(), p->popoverView());
    runLoop();
    EXPECT_EQ(log, (Log{"content load", "content willAppear", "content didAppear"}));

    ASSERT_TRUE(automation::tapOutside());
    EXPECT_FALSE(p->isPopoverVisible());
    EXPECT_EQ(delegate->told, 1);
    EXPECT_EQ(content->view()->superview(), nullptr);
    // With no popover left open the helper reports false.
    EXPECT_FALSE(automation::tapOutside());
    // Dismissing in code does not tell the delegate.
    p->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor.get(), 15, false);
    objc::send(popover, "dismissPopoverAnimated:", false);
    // The count is not reset after the tap, so 1 means that no second message came.
    EXPECT_EQ(delegate->told, 1);
}

}  // namespace
}  // namespace uitest

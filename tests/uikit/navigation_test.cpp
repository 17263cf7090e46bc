// The navigation stack, its appearance calls and its bar.
#include "ui_fixture.h"
#include "automation/automation.h"
#include "uikit/gestures/ui_gesture_recognizer.h"

namespace uitest {
namespace {

using Log = std::vector<std::string>;

// Compares the log at two moments of an animated push, before and after the run loop, and then for
// an unanimated pop, where the whole sequence is there at once.
TEST_F(UIFixture, PushAndPopSendAppearanceCallsInOrder) {
    auto a = objc::make<LogController>("A", &log);
    auto b = objc::make<LogController>("B", &log);
    auto nav = UINavigationController::create(a);
    show(nav);
    // The root gets its full sequence while being shown, with no run of the loop.
    EXPECT_EQ(log, (Log{"A load", "A willAppear", "A didAppear"}));

    log.clear();
    nav->pushViewControllerAnimated(b, true);
    // The stack changes at once; the transition ends on the run loop.
    EXPECT_EQ(nav->topViewController(), b.get());
    // B's view is loaded only when the push needs it, after A is told it will disappear and before
    // B is told it will appear.
    EXPECT_EQ(log, (Log{"A willDisappear", "B load", "B willAppear"}));
    runLoop();
    EXPECT_EQ(log, (Log{"A willDisappear", "B load", "B willAppear", "A didDisappear", "B didAppear"}));
    // Content views sit in the transition view, which in turn sits in the controller's own view;
    // A's has been taken out altogether.
    EXPECT_EQ(b->view()->superview(), nav->transitionView());
    EXPECT_EQ(nav->transitionView()->superview(), nav->view());
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->navigationController(), nav.get());

    log.clear();
    Value popped = objc::send(nav, "popViewControllerAnimated:", false);
    EXPECT_EQ(popped.object(), b.get());
    // No run of the loop is needed, since an unanimated pop sends the "did" calls before it
    // returns.
    EXPECT_EQ(log, (Log{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    // The root is never popped.
    EXPECT_TRUE(objc::send(nav, "popViewControllerAnimated:", false).isNil());
}

TEST_F(UIFixture, ReplacingTheStackAndPoppingToRoot) {
    auto a = objc::make<LogController>("A", &log);
    auto b = objc::make<LogController>("B", &log);
    auto c = objc::make<LogController>("C", &log);
    auto nav = UINavigationController::create(a);
    show(nav);
    log.clear();
    // Replacing the whole stack keeps the controllers that stay.
    auto list = foundation::NSArray::create({Value(a), Value(b), Value(c)});
    // A is already the root and on screen, so it isn't loaded again; it only disappears as C takes
    // the top.
    objc::send(nav, "setViewControllers:animated:", list, false);
    EXPECT_EQ(nav->stack().size(), 3u);
    // Only the top controller's view is loaded; B's waits until it shows.
    EXPECT_EQ(log, (Log{"A willDisappear", "C load", "C willAppear", "A didDisappear", "C didAppear"}));
    EXPECT_FALSE(b->isViewLoaded());
    EXPECT_EQ(nav->transitionView()->subviews().size(), 1u);
    // The back item comes from the controller below the top, even though B's view has never been
    // loaded.
    EXPECT_EQ(nav->navigationBar()->backItem(), b->navigationItem());

    log.clear();
    Value popped = objc::send(nav, "popToRootViewControllerAnimated:", true);
    ASSERT_NE(popped.as<foundation::NSArray>(), nullptr);
    // The answer holds both controllers taken off, B and C. B was never on screen, so the log
    // below has no line for it.
    EXPECT_EQ(popped.as<foundation::NSArray>()->count(), 2u);
    runLoop();
    EXPECT_EQ(log, (Log{"C willDisappear", "A willAppear", "C didDisappear", "A didAppear"}));
    EXPECT_EQ(nav->stack().size(), 1u);
}

TEST_F(UIFixture, NavigationBarShowsTheTopItemWithBackButtonAndTitleView) {
    auto a = objc::make<LogController>("Inbox", nullptr);
    auto b = objc::make<LogController>("Message", nullptr);
    auto nav = UINavigationController::create(a);
    show(nav);
    nav->pushViewControllerAnimated(b, false);
    UINavigationBar* bar = nav->navigationBar();
    // The private title view shows the top item's title.
    Value titleView = objc::object_getIvar(bar, objc::class_getInstanceVariable(bar->isa(), "_titleView"));
    auto* label = titleView.as<UILabel>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Message");
    ASSERT_NE(bar->backButton(), nullptr);
    // The back button carries the title of the item beneath, not that of the top one.
    EXPECT_NE(automation::screenTree().find("UINavigationItemButtonView \"Inbox\""), std::string::npos);

    // Bar items get views from the bar; the item's `view` is that view.
    auto done = UIBarButtonItem::createSystem(UIBarButtonSystemItemDone, Value(), "");
    // Until a bar takes the item there is no view to return.
    EXPECT_EQ(objc::send(done, "view").object(), nullptr);
    b->navigationItem()->setRightBarButtonItemAnimated(done, true);
    auto* doneView = objc::send(done, "view").as<UIView>();
    ASSERT_NE(doneView, nullptr);
    EXPECT_EQ(doneView->superview(), bar);
    // Placed in the right half of the bar, as a right item should be.
    EXPECT_GT(doneView->frame().minX(), bar->bounds().size.width / 2);

    // The back button pops.
    ASSERT_TRUE(automation::tapBack());
    runLoop();
    EXPECT_EQ(nav->topViewController(), a.get());
    EXPECT_EQ(bar->backButton(), nullptr);
    // The label is read from the bar again, so the check holds whether the bar kept the old one or
    // replaced it.
    EXPECT_EQ(
        objc::object_getIvar(bar, objc::class_getInstanceVariable(bar->isa(), "_titleView")).as<UILabel>()->text(),
        "Inbox");
}

// A long press on the bar can ask whether the back button is held.
class BarWatcher : public objc::NSObject {
public:
    // One entry per call: the gesture's state, and whether the bar said that its back button was
    // held.
    std::vector<std::pair<long, bool>> seen;
    std::vector<bool> highlighted;  // the back button's own answer
    // Must be set before the gesture fires, as `handle` uses it unchecked.
    Ref<UINavigationController> nav;
    // Both questions are put to the bar before any pop, because popping to the root takes the back
    // button away.
    void handle(UIGestureRecognizer* g) {
        bool held = objc::send(nav->navigationBar(), "_isBackButtonHeld").toBool();
        seen.emplace_back(g->state(), held);
        highlighted.push_back(objc::send(objc::send(nav->navigationBar(), "_backButton"), "isHighlighted").toBool());
        // Acts on the beginning alone. The handler is called again for the change and the end of
        // the same press, when the stack has already been cut.
        if (g->state() == UIGestureRecognizerStateBegan && held)
            objc::send(nav, "popToRootViewControllerAnimated:", true);
    }
};

// Two tests call this; the static keeps the class from being registered twice in one process.
void registerBarWatcher() {
    static bool done = [] {
        objc::ClassBuilder<BarWatcher>("TestBarWatcher", "NSObject").method<&BarWatcher::handle>("handle:");
        return true;
    }();
    (void)done;
}

TEST_F(UIFixture, LongPressOnTheBackButtonReachesTheBarAndPopsToRootOnly) {
    registerBarWatcher();
    auto nav = UINavigationController::create(objc::make<LogController>("1", nullptr));
    show(nav);
    // With four controllers on the stack, popping to the root leaves one and an ordinary back tap
    // would leave three, so the final count tells them apart.
    for (auto name : {"2", "3", "4"}) nav->pushViewControllerAnimated(objc::make<LogController>(name, nullptr), false);
    auto watcher = objc::make<BarWatcher>();
    watcher->nav = nav;
    auto press = UILongPressGestureRecognizer::create(Value(watcher), "handle:");
    // The button keeps its own touch during the press, so it still gets the lift after the handler
    // has changed the stack.
    press->setCancelsTouchesInView(false);
    nav->navigationBar()->addGestureRecognizer(press);

    ASSERT_TRUE(automation::longPressBack());
    runLoop();
    // Began, changed, ended; the button was held when it began; the lift
    // after the stack changed did not pop the root.
    ASSERT_EQ(watcher->seen.size(), 3u);
    // The handler ran while the button was down, and the button itself reported being highlighted
    // at that moment.
    EXPECT_EQ(watcher->seen[0], std::make_pair(long{UIGestureRecognizerStateBegan}, true));
    EXPECT_TRUE(watcher->highlighted[0]);
    EXPECT_EQ(watcher->seen[1].first, UIGestureRecognizerStateChanged);
    EXPECT_EQ(watcher->seen[2].first, UIGestureRecognizerStateEnded);
    EXPECT_EQ(nav->stack().size(), 1u);
    EXPECT_FALSE(nav->navigationBar()->isBackButtonHeld());
}

TEST_F(UIFixture, LongPressOnTheBarAwayFromItsButtonsReachesItsRecogniser) {
    registerBarWatcher();
    show(objc::make<LogController>("Plain", nullptr));
    // A controller shown without a navigation controller has no bar, and the error says so.
    EXPECT_EQ(foundation::errorText(automation::longPressBar()), "no navigation bar on screen");
    auto nav = UINavigationController::create(objc::make<LogController>("Accounts", nullptr));
    show(nav);
    // The push gives the bar a back button; without one, "not held" would prove nothing.
    nav->pushViewControllerAnimated(objc::make<LogController>("Box", nullptr), false);
    auto watcher = objc::make<BarWatcher>();
    watcher->nav = nav;
    nav->navigationBar()->addGestureRecognizer(UILongPressGestureRecognizer::create(Value(watcher), "handle:"));

    ASSERT_TRUE(automation::longPressBar());
    runLoop();
    // The bar saw the press from beginning to end, the back button never held.
    ASSERT_EQ(watcher->seen.size(), 3u);
    EXPECT_EQ(watcher->seen.front(), std::make_pair(long{UIGestureRecognizerStateBegan}, false));
    EXPECT_EQ(watcher->seen.back(), std::make_pair(long{UIGestureRecognizerStateEnded}, false));
    EXPECT_EQ(watcher->highlighted, (std::vector<bool>{false, false, false}));
    // The handler pops only when the button is held, so both controllers stay.
    EXPECT_EQ(nav->stack().size(), 2u);
}

// Shows a toolbar for A, whose items it takes, then pushes B, which asks for no bottom bar, and
// checks that the content gains the room.
TEST_F(UIFixture, ToolbarShowsTopItemsUnlessTheControllerHidesTheBottomBar) {
    auto a = objc::make<LogController>("A", nullptr);
    auto b = objc::make<LogController>("B", nullptr);
    auto flex = UIBarButtonItem::createSystem(UIBarButtonSystemItemFlexibleSpace, Value(), "");
    auto bookmarks = UIBarButtonItem::createSystem(UIBarButtonSystemItemBookmarks, Value(), "");
    // Order matters: the flexible space comes first and takes up the slack to the left of the
    // bookmarks item.
    a->setToolbarItems(foundation::NSArray::create({Value(flex), Value(bookmarks)}));
    b->setHidesBottomBarWhenPushed(true);
    auto nav = UINavigationController::create(a);
    show(nav);
    // The toolbar starts hidden and has to be turned on before its items can be looked at.
    objc::send(nav, "setToolbarHidden:animated:", false, false);
    UIToolbar* bar = nav->toolbar();
    EXPECT_FALSE(bar->isHidden());
    auto* v = bookmarks->view();
    ASSERT_NE(v, nullptr);
    // The flexible space pushes the item to the right end.
    EXPECT_DOUBLE_EQ(v->frame().maxX(), bar->bounds().size.width - 5);
    // Measured while the toolbar still takes its share, for comparison after the push.
    double contentHeight = nav->transitionView()->frame().size.height;
    nav->pushViewControllerAnimated(b, false);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_GT(nav->transitionView()->frame().size.height, contentHeight);
}

TEST_F(UIFixture, RotationAsksTheTopControllerAndTellsEveryVisibleOne) {
    auto a = objc::make<LogController>("A", &log);
    auto nav = UINavigationController::create(a);
    show(nav);
    log.clear();
    // A refusal from the top controller stops the rotation before any callback is sent, so the log
    // stays empty.
    a->allowLandscape = false;
    EXPECT_FALSE(automation::rotate(UIInterfaceOrientationLandscapeLeft));
    EXPECT_TRUE(log.empty());
    a->allowLandscape = true;
    ASSERT_TRUE(automation::rotate(UIInterfaceOrientationLandscapeLeft));
    // The first number is the orientation being turned to, 4 for landscape left; the second is the
    // one left behind, 1 for portrait.
    EXPECT_EQ(log, (Log{"A willRotate 4", "A didRotate 1"}));
    EXPECT_EQ(window->bounds().size, CGSizeMake(480, 320));
    // The status bar takes the top 20 points, which leaves 300 of the 320.
    EXPECT_EQ(nav->view()->frame(), CGRectMake(0, 20, 480, 300));
    EXPECT_EQ(nav->navigationBar()->frame().size.width, 480);
    // Turns the screen back, so the test doesn't end in landscape.
    ASSERT_TRUE(automation::rotate(UIInterfaceOrientationPortrait));
}

}  // namespace
}  // namespace uitest

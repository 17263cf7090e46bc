// Gestures, controls, alerts and sheets, animations.
#include "objc/format.h"
#include "substrate/substrate.h"
#include "ui_fixture.h"
#include "uikit/animation/animation.h"
#include "automation/automation.h"
#include "uikit/controls/ui_control.h"
#include "uikit/gestures/ui_gesture_recognizer.h"

namespace uitest {
namespace {

// Exercises controls, gestures, alerts, sheets and animations, mostly by watching what reaches one
// recording target. The fixture registers the target's class, makes a target and shows a root
// controller. Tests then build views on it, some by message and some by direct calls, and act on
// them through the automation functions. Callbacks append a word and a number to the target's
// list, so one comparison checks both which were sent and their order. The animation test records
// its completions in a list of its own, with their virtual times.
class Target : public objc::NSObject {
public:
    std::vector<std::string> seen;
    void gesture(UIGestureRecognizer* g) { seen.push_back("gesture " + std::to_string(g->state())); }
    // A null sender is written as -1 instead of being dereferenced.
    void button(UIView* b) { seen.push_back("button " + std::to_string(b ? b->tag() : -1)); }
    void clicked(const Value&, long i) { seen.push_back("clicked " + std::to_string(i)); }
    void dismissed(const Value&, long i) { seen.push_back("dismissed " + std::to_string(i)); }
};

// Alert and sheet selectors lead to the same two methods, so the expected lists read alike for
// both. The static makes repeated calls from SetUp register the class once.
void registerTarget() {
    static bool done = [] {
        objc::ClassBuilder<Target>("TestTarget", "NSObject")
            .method<&Target::gesture>("gesture:")
            .method<&Target::button>("button:")
            .method<&Target::clicked>("actionSheet:clickedButtonAtIndex:")
            .method<&Target::dismissed>("actionSheet:didDismissWithButtonIndex:")
            .method<&Target::clicked>("alertView:clickedButtonAtIndex:")
            .method<&Target::dismissed>("alertView:didDismissWithButtonIndex:");
        return true;
    }();
    (void)done;
}

class InteractionTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        registerTarget();
        target = objc::make<Target>();
        root = objc::make<LogController>("root", nullptr);
        show(root);
    }
    Ref<Target> target;
    Ref<LogController> root;
};

TEST_F(InteractionTest, ButtonsSendTouchUpInsideToTheirTargets) {
    Value b = objc::sendClass("UIButton", "buttonWithType:", 1);
    objc::send(b, "setFrame:", CGRectMake(10, 10, 100, 40));
    objc::send(b, "setTitle:forState:", "Save", 0);
    objc::send(b, "setTag:", 5);
    // 64 is UIControlEventTouchUpInside, passed as a plain number because the call goes by
    // message.
    objc::send(b, "addTarget:action:forControlEvents:", target, objc::sel_registerName("button:"), 64);
    objc::send(root->view(), "addSubview:", b);
    ASSERT_TRUE(automation::tapButton("Save"));
    ASSERT_TRUE(automation::tapButton(5));
    // One entry comes from the tap by title and one from the tap by tag.
    EXPECT_EQ(target->seen, (std::vector<std::string>{"button 5", "button 5"}));
    objc::send(b, "setEnabled:", false);
    // The tap on a disabled button succeeds as a touch, but no action is sent, so the count stays
    // at 2.
    ASSERT_TRUE(automation::tapButton(5));
    EXPECT_EQ(target->seen.size(), 2u);
    EXPECT_FALSE(automation::tapButton(6));
    // A view on top covers the button.
    objc::send(b, "setEnabled:", true);
    // The cover spans y 0 to 100 and the button y 10 to 50, so the button is wholly hidden. It was
    // enabled again first, so being covered is the only obstacle left.
    root->view()->addSubview(UIView::create({{0, 0}, {320, 100}}));
    auto r = automation::tapButton("Save");
    EXPECT_NE(foundation::errorText(r).find("covered"), std::string::npos) << foundation::errorText(r);
}

TEST_F(InteractionTest, GestureStatesAndCancelledTouches) {
    auto v = UIButton::create({{10, 100}, {80, 40}});
    v->setTag(9);
    v->addTargetActionForControlEvents(Value(target), objc::sel_registerName("button:"), UIControlEventTouchUpInside);
    root->view()->addSubview(v);
    auto press = UILongPressGestureRecognizer::create(Value(target), "gesture:");
    v->addGestureRecognizer(press);
    EXPECT_EQ(press->view(), v.get());
    // The recogniser cancels touches in its view unless told otherwise, so "button 9" is absent
    // from the list.
    ASSERT_TRUE(automation::longPress(v.get()));
    // Began, changed, ended; the button's own touch was cancelled.
    EXPECT_EQ(target->seen, (std::vector<std::string>{"gesture 1", "gesture 2", "gesture 3"}));
    target->seen.clear();
    // Now the button keeps its touch, and its action arrives after the gesture's last call.
    press->setCancelsTouchesInView(false);
    ASSERT_TRUE(automation::longPress(v.get()));
    EXPECT_EQ(target->seen.back(), "button 9");

    // A tap recogniser on a label, which takes touches only once enabled.
    target->seen.clear();
    auto label = UILabel::create({{10, 200}, {200, 30}});
    label->setText("Compose");
    root->view()->addSubview(label);
    auto tap = UITapGestureRecognizer::create(Value(target), "gesture:");
    label->addGestureRecognizer(tap);
    ASSERT_TRUE(automation::tapAt({50, 235}));
    EXPECT_TRUE(target->seen.empty());  // the label passed the touch on
    label->setUserInteractionEnabled(true);
    ASSERT_TRUE(automation::tapView(label.get()));
    // A tap is a discrete gesture: it sends one call, in state 3, and is back at possible by the
    // time the tap returns.
    EXPECT_EQ(target->seen, (std::vector<std::string>{"gesture 3"}));
    EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);
}

TEST_F(InteractionTest, AlertsAreCapturedAndAnsweredThroughTheDelegate) {
    Value alert = objc::send(objc::sendClass("UIAlertView", "alloc"),
                             "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:", "HTTP 404",
                             "Not found", target, "Cancel", foundation::NSArray::create({Value("Retry")}));
    objc::send(alert, "show");
    EXPECT_EQ(automation::alerts(), "alert \"HTTP 404\" message \"Not found\" buttons: [Cancel] [Retry]\n");
    // A title the alert lacks fails and leaves the alert up, as the tap on Retry then shows.
    EXPECT_FALSE(automation::tapAlertButton("OK"));
    ASSERT_TRUE(automation::tapAlertButton("Retry"));
    // Retry follows Cancel, which is 0, so its index is 1. The click is told before the dismissal.
    EXPECT_EQ(target->seen, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_EQ(automation::alerts(), "");
    // Without a delegate the alert still closes.
    UIAlertView::create("Note", "", Value(), "OK")->show();
    ASSERT_TRUE(automation::tapAlertButton("OK"));
    // The first tap closed the alert, so there is nothing left to answer.
    EXPECT_FALSE(automation::tapAlertButton("OK"));
}

// Counts what the sheet's button operations see, as a hook would.
int addedThroughRuntime = 0;
// Receives the method that the hook replaces; the replacement calls on through it.
objc::IMP originalAdd;

TEST_F(InteractionTest, ActionSheetsAddButtonsByMessageAndTellTheDelegate) {
    // The hook must go in once only. A second installation would store the first replacement in
    // `originalAdd`, and that replacement would then call itself without end.
    static bool hooked = [] {
        MSHookMessageEx(objc::objc_getClass("UIActionSheet"), objc::sel_registerName("addButtonWithTitle:"),
                        objc::makeIMP([](objc::Object* self, objc::SEL cmd, objc::Args a) {
                            ++addedThroughRuntime;
                            return objc::callIMP(originalAdd, self, cmd, a);
                        }),
                        &originalAdd);
        return true;
    }();
    (void)hooked;
    // The hook stays in place for the whole process, so the count starts afresh here, just before
    // the sheet is made.
    addedThroughRuntime = 0;
    auto sheet = UIActionSheet::create("Jane <jane@example.com>", Value(target), "Cancel", "Sign Out", {"Back"});
    // Sign Out, Back and Cancel each went through the message, so a hook on it sees every button
    // that `create` adds.
    EXPECT_EQ(addedThroughRuntime, 3);
    // Destructive first and cancel last: Sign Out is 0, Back 1 and Cancel 2.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    objc::send(sheet, "showFromRect:inView:animated:", CGRectMake(0, 0, 10, 10), root->view(), true);
    EXPECT_EQ(automation::alerts(),
              "sheet \"Jane <jane@example.com>\" buttons: [Sign Out (destructive)] [Back] [Cancel (cancel)]\n");
    ASSERT_TRUE(automation::tapSheetButton("Back"));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_FALSE(automation::tapSheetButton("Back"));
}

TEST_F(InteractionTest, OptionsSheetOnAPadLiesInAPopoverAndRecordsTheChoice) {
    // The screen changes first because the new window takes its size from it; the root is then
    // shown again in that window.
    Screen::configure(UIUserInterfaceIdiomPad);
    window = UIWindow::create(Screen::bounds());
    show(root);
    // The list belongs to the class and not to one controller, so earlier choices have to be
    // cleared.
    UIDocumentInteractionController::clearChosenActions();
    auto dic = UIDocumentInteractionController::create(Value("file:///var/mobile/report.pdf"));
    auto anchor = UIView::create({{300, 300}, {40, 40}});
    root->view()->addSubview(anchor);
    objc::send(dic, "presentOptionsMenuFromRect:inView:animated:", anchor->bounds(), anchor, true);
    auto* sheet = objc::object_getIvar(dic.get(), objc::class_getInstanceVariable(dic->isa(), "_optionsMenu"))
                      .as<UIActionSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(objc::send(dic, "popoverController").object(), nullptr);
    // The sheet's buttons are real buttons in the popover.
    ASSERT_TRUE(automation::tapButton("Print"));
    // Checked without running the loop: the choice closes both sheet and popover at once.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(objc::send(dic, "popoverController").object(), nullptr);
    objc::send(dic, "presentOptionsMenuFromRect:inView:animated:", anchor->bounds(), anchor, false);
    ASSERT_TRUE(automation::tapOutside());  // cancels
    EXPECT_EQ(UIDocumentInteractionController::chosenActions(), (std::vector<std::string>{"Print", "cancel"}));
}

TEST_F(InteractionTest, AnimationsJumpToTheEndAndCompleteInVirtualTime) {
    auto v = UIView::create({{0, 0}, {10, 10}});
    root->view()->addSubview(v);
    std::vector<std::string> done;
    auto& loop = foundation::RunLoop::main();
    // Times are taken relative to this, so the expected numbers don't depend on what the clock
    // already reads.
    double start = loop.now();
    animate(
        0.2,
        [&] {
            v->setAlpha(0.5);
            v->setFrame({{0, 100}, {10, 10}});
        },
        [&](bool finished) { done.push_back(objc::format("first %d at %.1f", int(finished), loop.now() - start)); });
    EXPECT_DOUBLE_EQ(v->alpha(), 0.5);  // the model is at the end at once
    EXPECT_EQ(v->frame().minY(), 100);
    // Animates a property the first animation doesn't touch, so the two run side by side.
    animate(
        0.5, [&] { v->setTransform(CGAffineTransformMakeScale(2, 2)); },
        [&](bool finished) { done.push_back(objc::format("second %d at %.1f", int(finished), loop.now() - start)); });
    // Half of the first animation's 0.2 s, so nothing can have completed yet.
    loop.runFor(0.1);
    EXPECT_TRUE(done.empty());
    // A later animation of the alpha takes over: the first ends unfinished.
    animate(
        0.3, [&] { v->setAlpha(1); },
        [&](bool finished) { done.push_back(objc::format("third %d at %.1f", int(finished), loop.now() - start)); });
    runLoop();
    // The first is cut short at 0.1 because its alpha was taken over, though nothing else touched
    // its frame. The third starts at 0.1 and lasts 0.3, ending at 0.4. The second runs from 0 to
    // 0.5 undisturbed and so reports last.
    EXPECT_EQ(done, (std::vector<std::string>{"first 0 at 0.1", "third 1 at 0.4", "second 1 at 0.5"}));
    EXPECT_EQ(animation::pending(), 0);
}

}  // namespace
}  // namespace uitest

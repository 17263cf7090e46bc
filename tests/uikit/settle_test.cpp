// Actions wait for the screen to settle: a script need not `wait` between a
// tap that starts a transition or an animation and the next tap.
#include <functional>
#include <sstream>

#include "ui_fixture.h"
#include "automation/automation.h"
#include "automation/script.h"
#include "automation/settle.h"
#include "uikit/animation/animation.h"
#include "uikit/controls/ui_control.h"

namespace uitest {
namespace {

using automation::Script;

// A button's target that runs what the test gives it.
class Actor : public objc::NSObject {
public:
    std::function<void()> run;
    void act(const Value&) {
        // Calling an empty std::function throws, so an actor without work ignores the tap.
        if (run) run();
    }
};

Ref<Actor> makeActor(std::function<void()> run) {
    // Registers the class on the first call only, as later calls find the static already set.
    static const bool registered = [] {
        objc::ClassBuilder<Actor>("TestSettleActor", "NSObject").method<&Actor::act>("act:");
        return true;
    }();
    (void)registered;
    auto a = objc::make<Actor>();
    a->run = std::move(run);
    return a;
}

// The default y of 100 and a height of 40 end at 140, so a second button placed at 200 does not
// lie under the first.
Ref<UIButton> addButton(UIView* parent, const std::string& title, const Ref<Actor>& actor, double y = 100) {
    auto b = UIButton::create({{20, y}, {200, 40}}, UIButtonTypeRoundedRect);
    b->setTitleForState(title, UIControlStateNormal);
    b->addTargetActionForControlEvents(Value(actor), objc::sel_registerName("act:"), UIControlEventTouchUpInside);
    parent->addSubview(b);
    return b;
}

// A controller that shows a "Next" button once it has appeared.
class AppearingController : public UIViewController {
public:
    // Has to be set before the controller appears, since viewDidAppear hands it to the button.
    Ref<Actor> next;
    // The button does not exist while the push is running, so a tap that did not wait would find
    // nothing called "Next".
    void viewDidAppear(bool) override { addButton(view(), "Next", next, 200); }
};

TEST_F(UIFixture, ATapRightAfterAnAnimatedChangeWaitsForTheScreenToSettle) {
    int nexts = 0, closes = 0;
    auto onNext = makeActor([&] { ++nexts; });
    auto root = objc::make<LogController>("Root", nullptr);
    auto nav = UINavigationController::create(root);
    show(nav);
    runLoop();

    // Each case: what "Go" starts, animated; the script then taps at once.
    Ref<UIViewController> modal = objc::make<UIViewController>();
    // Both counting actors capture by reference, so the loop below can reset the counters without
    // making new actors.
    auto onClose = makeActor([&] {
        ++closes;
        modal->dismissViewControllerAnimatedCompletion(true, {});
    });
    // Added once, outside the cases: the same modal is presented twice and must not gain a second
    // "Close".
    addButton(modal->view(), "Close", onClose);
    struct Case {
        const char* name;
        std::function<void()> go;
        const char* script;
        int nexts, closes;
    } cases[] = {
        {"a push whose screen adds its button once it has appeared",
         [&] {
             auto next = objc::make<AppearingController>();
             next->next = onNext;
             nav->pushViewControllerAnimated(next, true);
         },
         "tap button \"Go\"\ntap button \"Next\"\n", 1, 0},
        {"an animation whose completion adds the button",
         [&] {
             // The button comes from the completion, so it is missing for the 0.3 seconds that the
             // fade lasts.
             animate(
                 0.3, [&] { root->view()->setAlpha(0.5); },
                 [&](bool) { addButton(root->view(), "Next", onNext, 200); });
         },
         "tap button \"Go\"\ntap button \"Next\"\n", 1, 0},
        // Presenting again while the dismissal is in flight would be refused.
        {"a presentation, a dismissal, then a presentation again",
         [&] { root->presentViewControllerAnimatedCompletion(modal, true, {}); },
         "tap button \"Go\"\ntap button \"Close\"\ntap button \"Go\"\ntap button \"Close\"\n", 0, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        nexts = closes = 0;
        // Takes off the screen pushed by the first case. Without animation, so the reset itself
        // leaves no transition to wait for.
        nav->popToRootViewControllerAnimated(false);
        auto shown = root->view()->subviews();  // a copy: removing changes the list
        for (auto& s : shown) s->removeFromSuperview();
        // The second case leaves the view at half alpha.
        root->view()->setAlpha(1);
        auto go = makeActor(c.go);
        addButton(root->view(), "Go", go);
        // Lets earlier work finish, so that what "Go" starts is all the script has to wait for.
        runLoop();
        std::ostringstream out, err;
        // The scripts hold no "wait" line, so success means that the taps waited by themselves. In
        // the last case the second "Go" has to outwait the dismissal begun by the first "Close",
        // which gives two closes.
        EXPECT_EQ(Script().runText(c.script, out, err), 0) << err.str();
        EXPECT_EQ(nexts, c.nexts);
        EXPECT_EQ(closes, c.closes);
        // The last tap may have started a dismissal, which has to end before the next case resets
        // the screen.
        runLoop();
    }
}

TEST_F(UIFixture, AScreenThatNeverSettlesFailsNamingWhatIsBusy) {
    show(UINavigationController::create(objc::make<LogController>("Root", nullptr)));
    runLoop();
    // A transition that never ends: its token is held on.
    auto stuck = uikit::animation::beginTransition("the presentation of StuckController");
    // The root screen has no back button either, yet the error speaks of the busy screen: settling
    // comes before the search for the button.
    auto r = automation::tapBack();
    ASSERT_FALSE(r);
    EXPECT_NE(foundation::errorText(r).find("still busy"), std::string::npos) << foundation::errorText(r);
    EXPECT_NE(foundation::errorText(r).find("the presentation of StuckController"), std::string::npos)
        << foundation::errorText(r);
    // Letting go of the token ends the transition, and the same call then gets as far as looking
    // for the button.
    stuck.reset();
    EXPECT_EQ(foundation::errorText(automation::tapBack()), "no back button on screen");
}

// Settling polls the count; the names are only for the message.
TEST_F(UIFixture, TheCountOfWhatIsInFlightAgreesWithWhatIsNamed) {
    namespace anim = uikit::animation;
    // Starts from nothing in flight, otherwise the sums below would be off.
    runLoop();
    ASSERT_EQ(anim::anyInFlight(), 0);
    EXPECT_TRUE(anim::inFlight().empty());
    const struct { int animations, transitions; } cases[] = {{1, 0}, {0, 1}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.animations) + " animations, " + std::to_string(c.transitions) + " transitions");
        std::vector<anim::TransitionToken> held;
        // Empty blocks are enough, as an animation that changes nothing still counts until its
        // time is up.
        for (int i = 0; i < c.animations; ++i) animate(0.3, [] {}, {});
        for (int i = 0; i < c.transitions; ++i)
            held.push_back(anim::beginTransition("transition " + std::to_string(i)));
        EXPECT_EQ(anim::anyInFlight(), c.animations + c.transitions);
        // Transitions are named one by one, while running animations share a single entry. For 3
        // animations and 2 transitions the count is 5, but the list has 2 + 1 = 3 names.
        EXPECT_EQ(anim::inFlight().size(), std::size_t(c.transitions + (c.animations > 0 ? 1 : 0)));
        held.clear();
        // Dropping the tokens ends the transitions at once, and the animations run on.
        EXPECT_EQ(anim::anyInFlight(), c.animations);
        // Only animations are left to wait for, and these end by themselves, so settling has to
        // succeed.
        auto settled = automation::settle();
        ASSERT_TRUE(settled) << foundation::errorText(settled);
        EXPECT_EQ(anim::anyInFlight(), 0);
        EXPECT_TRUE(anim::inFlight().empty());
    }
}

}  // namespace
}  // namespace uitest

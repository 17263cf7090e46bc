// Activities exist only once the system that has them registers them.
#include "ui_fixture.h"
#include "uikit/alerts/ui_activity.h"
#include "automation/automation.h"
#include "uikit/uikit_register.h"

namespace uitest {
namespace {

// Takes an activity from class registration to the end of its controller, with a stub that writes
// each step to the fixture's log. The test registers the classes, builds the controller by message
// from two stubs, presents it and taps the one title on offer. That tap calls prepare and then
// perform, and perform reports the finish, from which the controller learns its result. The run
// loop then completes the dismissal.
class SaveActivity : public UIActivity {
public:
    // Must be set before the activity is chosen, since prepare and perform both use it unchecked.
    std::vector<std::string>* log = nullptr;
    bool canDo = true;
    std::string activityType() override { return "com.example.save"; }
    std::string activityTitle() override { return "Save"; }
    bool canPerformWithActivityItems(const Value&) override { return canDo; }
    void prepareWithActivityItems(const Value&) override { log->push_back("prepare"); }
    void performActivity() override {
        log->push_back("perform");
        // Reported from inside perform, so the controller has its result before the tap returns.
        activityDidFinish(true);
    }
};

TEST_F(UIFixture, ActivitiesAreOfferedByTitleAndFinishTheirController) {
    // Only the system option brings the classes.
    EXPECT_EQ(objc::objc_getClass("UIActivityViewController"), nullptr);
    registerActivityClasses();
    ASSERT_NE(objc::objc_getClass("UIActivity"), nullptr);

    auto root = objc::make<LogController>("root", nullptr);
    show(root);
    auto save = objc::make<SaveActivity>();
    save->log = &log;
    auto hidden = objc::make<SaveActivity>();
    hidden->log = &log;
    // Both stubs are titled "Save", so a single title in the list shows that this one was left
    // out.
    hidden->canDo = false;
    Value controller = objc::send(
        objc::sendClass("UIActivityViewController", "alloc"),
        "initWithActivityItems:applicationActivities:", foundation::NSArray::create({Value("file")}),
        foundation::NSArray::create({Value(save), Value(hidden)}));
    auto* avc = controller.as<UIActivityViewController>();
    ASSERT_NE(avc, nullptr);
    EXPECT_EQ(avc->activityTitles(), (std::vector<std::string>{"Save"}));
    root->presentViewControllerAnimatedCompletion(Ref<UIViewController>(avc), false);
    ASSERT_TRUE(automation::tapButton("Save"));
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "perform"}));
    EXPECT_EQ(avc->lastActivityType(), "com.example.save");
    EXPECT_TRUE(avc->lastCompleted());
    runLoop();
    EXPECT_EQ(avc->presentingViewController(), nullptr);
    // A title that no activity offers is refused.
    EXPECT_FALSE(avc->pickActivity("Mail"));
}

}  // namespace
}  // namespace uitest

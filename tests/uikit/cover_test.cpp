// A touch whose target is covered fails saying what covers it, as the user
// sees it, and what to do.
#include <functional>

#include "ui_fixture.h"
#include "automation/automation.h"
#include "balloon/hint_balloon_view.h"
#include "uikit/controls/ui_control.h"
#include "uikit/popover/ui_popover_controller.h"

namespace uitest {
namespace {

TEST_F(UIFixture, ATapOnACoveredTargetSaysWhatCoversItAndWhatToDo) {
    // The static makes the registration happen once in the process, even if the test is repeated.
    static const bool registered = [] {
        bl::registerHintBalloonViewClass();
        return true;
    }();
    (void)registered;
    auto root = objc::make<LogController>("Root", nullptr);
    show(root);
    // Spans x 20 to 220 and y 100 to 140, so its centre is at (120, 120) in the root view.
    auto button = UIButton::create({{20, 100}, {200, 40}}, UIButtonTypeRoundedRect);
    button->setTitleForState("Send", UIControlStateNormal);
    root->view()->addSubview(button);
    // Lies at y 300 to 340, clear of the button. The balloon and the popover point here, so it is
    // their surrounding mask or dimming view that covers the button, not their own body.
    auto elsewhere = UIView::create({{20, 300}, {40, 40}});
    root->view()->addSubview(elsewhere);

    // Declared outside the table because show and hide are separate closures: show stores the
    // object here and hide finds it again. Both capture by reference, so these must outlive the
    // cases.
    Ref<UIAlertView> alert;
    Ref<UIActionSheet> sheet;
    Ref<UIView> cover;
    Ref<bl::HintBalloonView> balloon;
    Ref<UIPopoverController> popover;
    // Each row puts one kind of cover up, takes it down again, and gives the whole error text,
    // which names the target, the cover and the way out.
    struct Case {
        const char* name;
        std::function<void()> show, hide;
        std::string error;
    } cases[] = {
        {"an alert",
         [&] {
             alert = UIAlertView::create("Delete?", "", Value(), "Cancel", {});
             alert->show();
         },
         [&] { alert->dismissWithClickedButtonIndexAnimated(0, false); },
         "UIButton \"Send\" is covered by the alert \"Delete?\": tap one of its buttons first"},
        {"an action sheet on a phone",
         [&] {
             // The text speaks of an action sheet over the whole screen, where one of its buttons
             // has to be tapped; on a popover the advice is to tap outside.
             sheet = UIActionSheet::create("Share", Value(), "Cancel", "", {"Mail"});
             sheet->showInView(root->view());
         },
         [&] { sheet->dismissWithClickedButtonIndexAnimated(0, false); },
         "UIButton \"Send\" is covered by the action sheet \"Share\": tap one of its buttons first"},
        {"a hint balloon pointing elsewhere, whose mask takes the tap",
         [&] {
             // The advice is to tap outside, as the mask takes such a tap.
             balloon = bl::HintBalloonView::initWithMessage("Tap here to attach files from the cloud");
             balloon->presentPointingAtViewAnimated(elsewhere.get(), false);
         },
         [&] { balloon->dismissAnimated(false); },
         "UIButton \"Send\" is covered by the hint balloon: tap outside first"},
        {"a popover's dimming view",
         [&] {
             popover = UIPopoverController::create(objc::make<LogController>("Content", nullptr));
             popover->setPopoverContentSize({100, 100});
             popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(elsewhere->bounds(), elsewhere.get(),
                                                                                   UIPopoverArrowDirectionAny, false);
         },
         [&] { popover->dismissPopoverAnimated(false); },
         "UIButton \"Send\" is covered by the dimming view of a popover: tap outside first"},
        {"a plain view on top",
         [&] {
             // Spans y 80 to 180 across the whole 320 width, so it hides the button completely. It
             // is no alert, balloon or popover, so the text falls back to its class name.
             cover = UIView::create({{0, 80}, {320, 100}});
             root->view()->addSubview(cover);
         },
         [&] { cover->removeFromSuperview(); },
         "UIButton \"Send\" is covered by UIView: move it away or close it first"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        // Lets the cover finish appearing before the touch is tried.
        runLoop();
        // The same cover must be reported whether the target is given as a view or looked up by
        // its title.
        EXPECT_EQ(foundation::errorText(automation::tapView(button.get())), c.error);
        EXPECT_EQ(foundation::errorText(automation::tapButton("Send")), c.error);
        c.hide();
        // Lets the cover go away fully; otherwise it would still take the tap below and also spoil
        // the next case.
        runLoop();
        // Proves that the error came from the cover and not from the button, and that the next
        // case starts uncovered.
        EXPECT_TRUE(automation::tapView(button.get())) << "uncovered again";
    }
}

}  // namespace
}  // namespace uitest

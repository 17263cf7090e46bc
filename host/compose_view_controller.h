#pragma once
// ComposeViewController: the host's compose screen. It sits in a navigation
// controller; its navigation item carries the host's own left bar buttons
// and the title, its view the header fields and the body field.
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "host/compose_body_field.h"
#include "uikit/controllers/ui_view_controller.h"

namespace host {

class ComposeViewController : public uikit::UIViewController {
public:
    ComposeViewController();
    static objc::Ref<ComposeViewController> create();

    void loadView() override;
    void viewDidLoad() override;
    // The appearance and rotation calls reach these through the runtime, so
    // an extension's replacement runs around them.
    void viewDidAppear(bool animated) override;
    void willRotateToInterfaceOrientationDuration(long orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;

    MFComposeBodyField* bodyField();
    // The message's attachments, as a new array each time.
    objc::Ref<foundation::NSArray> attachments() const;
    void addAttachment(const objc::Value& attachment);
    // `_popoverController`: the popover showing a controller for this screen, or none.
    objc::Value popoverControllerValue() const;

    // Target actions of the host's own bar buttons.
    void cancel(const objc::Value& sender);
    void send(const objc::Value& sender);

    // What the host itself saw, for its own status line and for checks.
    int appearances() const { return appearances_; }
    int rotations() const { return rotations_; }
    bool wasCancelled() const { return cancelled_; }

private:
    void aimButtons();
    objc::Ref<MFComposeBodyField> body_;
    std::vector<objc::Value> attachments_;
    int appearances_ = 0;
    int rotations_ = 0;
    bool cancelled_ = false;
};

void registerComposeViewControllerClass();

}  // namespace host

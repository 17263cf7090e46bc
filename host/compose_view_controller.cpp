#include "host/compose_view_controller.h"

#include "host/mail_orientation.h"
#include "objc/class_builder.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/popover/ui_popover_controller.h"

namespace host {

using uikit::CGRect;

ComposeViewController::ComposeViewController() {
    setTitle("New Message");
    // The buttons get their target once the controller is owned: a
    // reference to an object under construction would end its life.
    auto* item = navigationItem();
    item->setLeftBarButtonItem(uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemCancel, {}, "cancel:"));
    item->setRightBarButtonItem(
        uikit::UIBarButtonItem::createTitle("Send", uikit::UIBarButtonItemStyleDone, {}, "send:"));
}

// Use this rather than a bare objc::make: the buttons have no target until aimButtons runs on the
// finished, owned object.
objc::Ref<ComposeViewController> ComposeViewController::create() {
    auto c = objc::make<ComposeViewController>();
    c->aimButtons();
    return c;
}

void ComposeViewController::aimButtons() {
    auto* item = navigationItem();
    // Goes over whatever items the bar holds at the time, so an item added before a later call is
    // aimed here as well.
    for (const auto& b : item->leftItems()) b->setTarget(objc::Value(this));
    for (const auto& b : item->rightItems()) b->setTarget(objc::Value(this));
}

void ComposeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Aimed again once the view loads, which also covers a controller that was not made through
    // create().
    aimButtons();
}

void ComposeViewController::loadView() {
    auto root = uikit::UIView::create(CGRect{{0, 0}, {320, 416}});
    root->setBackgroundColor(uikit::UIColor::whiteColor());
    root->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    // The header rows (recipients, subject) above the body.
    const double rowHeight = 44;
    const char* headers[] = {"To:", "Cc/Bcc:", "Subject:"};
    for (int row = 0; row < 3; ++row) {
        // Each row is 44 high and its label 22, so an offset of 11 centres it: the labels start at
        // 11, 55 and 99.
        auto label = uikit::UILabel::create(CGRect{{8, rowHeight * row + 11}, {300, 22}});
        label->setText(headers[row]);
        label->setTextColor(uikit::UIColor::grayColor());
        root->addSubview(label);
        // The line takes the last point of its row, at 43, 87 and 131.
        auto line = uikit::UIView::create(CGRect{{0, rowHeight * (row + 1) - 1}, {320, 1}});
        line->setBackgroundColor(uikit::UIColor::lightGrayColor());
        line->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth);
        line->setTag(100 + row);
        root->addSubview(line);
    }
    // The rows take 132 of the 416 points, leaving 284 for the body. This call also makes body_ if
    // nobody has asked for it yet, so it must come before the addSubview below.
    bodyField()->setFrame(CGRect{{0, rowHeight * 3}, {320, 416 - rowHeight * 3}});
    root->addSubview(body_);
    setView(root);
}

// Made on first request, so the field can be reached and filled before the view is loaded;
// loadView then places that same object.
MFComposeBodyField* ComposeViewController::bodyField() {
    if (!body_) {
        body_ = objc::make<MFComposeBodyField>();
        body_->setBackgroundColor(uikit::UIColor::whiteColor());
        body_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    }
    return body_.get();
}

void ComposeViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // Counted after the base class has done its part.
    ++appearances_;
}

void ComposeViewController::willRotateToInterfaceOrientationDuration(long orientation, double duration) {
    UIViewController::willRotateToInterfaceOrientationDuration(orientation, duration);
    ++rotations_;
}

bool ComposeViewController::shouldAutorotateToInterfaceOrientation(long orientation) {
    return mailScreenAllowsOrientation(orientation);
}

objc::Ref<foundation::NSArray> ComposeViewController::attachments() const {
    // A snapshot: attachments added later do not show up in an array already handed out.
    return foundation::NSArray::create(attachments_);
}

void ComposeViewController::addAttachment(const objc::Value& attachment) {
    // Nil and values that are not objects are dropped without notice.
    if (attachment.isObject()) attachments_.push_back(attachment);
}

objc::Value ComposeViewController::popoverControllerValue() const { return objc::Value(popoverController()); }

void ComposeViewController::cancel(const objc::Value&) {
    // Set even when nothing presents this screen; in that case the flag is the only effect.
    cancelled_ = true;
    if (presentingViewController()) dismissViewControllerAnimatedCompletion(true);
}

void ComposeViewController::send(const objc::Value&) {
    if (presentingViewController()) dismissViewControllerAnimatedCompletion(true);
}

void registerComposeViewControllerClass() {
    objc::ClassBuilder<ComposeViewController>("ComposeViewController", "UIViewController")
        .method<&ComposeViewController::viewDidAppear>("viewDidAppear:")
        .method<&ComposeViewController::willRotateToInterfaceOrientationDuration>(
            "willRotateToInterfaceOrientation:duration:")
        .method<&ComposeViewController::shouldAutorotateToInterfaceOrientation>(
            "shouldAutorotateToInterfaceOrientation:")
        .method<&ComposeViewController::bodyField>("bodyField")
        .method<&ComposeViewController::attachments>("attachments")
        .method<&ComposeViewController::popoverControllerValue>("_popoverController")
        .method<&ComposeViewController::cancel>("cancel:")
        .method<&ComposeViewController::send>("send:");
}

}  // namespace host

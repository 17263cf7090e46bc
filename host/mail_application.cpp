/*
 * Builds the host's screens and moves between them: an inbox in a navigation controller, a compose
 * screen presented over it, and message viewers pushed onto it. The single MailApplication owns
 * the window and the inbox's navigation controller, and both stay null until start(). The inbox's
 * compose button comes back to that same object, so a tap and a direct call take one path.
 */
#include "host/mail_application.h"

#include "objc/class_builder.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_color.h"

namespace host {

using uikit::CGRect;

namespace {
// The stack is set once the navigation controller is owned: setting it up
// inside the constructor hands out references to an unfinished object.
objc::Ref<uikit::UINavigationController> navigationWith(const objc::Ref<uikit::UIViewController>& root) {
    auto nav = objc::make<uikit::UINavigationController>();
    nav->initWithRootViewController(root);
    return nav;
}
}  // namespace

MailboxViewController::MailboxViewController() { setTitle("Inbox"); }

void MailboxViewController::loadView() {
    auto root = uikit::UIView::create(CGRect{{0, 0}, {320, 416}});
    root->setBackgroundColor(uikit::UIColor::whiteColor());
    // The view is built at 320 by 416 and stretches both ways to whatever size its container gives
    // it; the label below follows in width only and stays 180 points from the top.
    root->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    auto empty = uikit::UILabel::create(CGRect{{0, 180}, {320, 30}});
    empty->setText("No Mail");
    empty->setTextAlignment(1);  // centred
    empty->setTextColor(uikit::UIColor::grayColor());
    empty->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth);
    root->addSubview(empty);
    setView(root);
}

void MailboxViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Adds the button only when the place is free, so an item set earlier is kept.
    if (!navigationItem()->rightBarButtonItem())
        navigationItem()->setRightBarButtonItem(
            uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemCompose, objc::Value(this), "compose:"));
}

void MailboxViewController::compose(const objc::Value&) { MailApplication::shared().compose(true); }

MailApplication& MailApplication::shared() {
    static MailApplication app;
    return app;
}

void MailApplication::start() {
    // A second call changes nothing; the window and its stack are built once.
    if (window_) return;
    window_ = uikit::UIWindow::create(uikit::Screen::bounds());
    inbox_ = navigationWith(objc::make<MailboxViewController>());
    window_->setRootViewController(inbox_);
    window_->makeKeyAndVisible();
}

objc::Ref<ComposeViewController> MailApplication::compose(bool animated) {
    // One screen at a time: a presentation begun over another, or during a transition, is turned
    // away here.
    if (!inbox_ || inbox_->presentedViewController() || inbox_->isTransitioning()) return nullptr;
    auto screen = ComposeViewController::create();
    auto nav = navigationWith(screen);
    inbox_->presentViewControllerAnimatedCompletion(nav, animated);
    // Presenting gives no result, so the outcome is read back; null tells the caller that the
    // screen did not come up.
    if (inbox_->presentedViewController() != nav.get()) return nullptr;
    return screen;
}

objc::Ref<MessageViewController> MailApplication::showMessage(const std::vector<objc::Value>& attachments,
                                                              bool animated) {
    if (!inbox_) return nullptr;
    auto viewer = objc::make<MessageViewController>();
    // Attachments go in before the push, because the viewer lays them out once, at its first
    // appearance. Values that are not objects are dropped by addAttachment.
    for (const auto& a : attachments) viewer->messageViewingContext()->addAttachment(a);
    inbox_->pushViewControllerAnimated(viewer, animated);
    return viewer;
}

void registerMailboxClass() {
    objc::ClassBuilder<MailboxViewController>("MailboxViewController", "UIViewController")
        .method<&MailboxViewController::compose>("compose:");
}

}  // namespace host

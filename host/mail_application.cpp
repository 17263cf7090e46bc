#include "host/mail_application.h"

namespace host {

namespace {
// The stack is set once the navigation controller is owned: setting it up
// inside the constructor hands out references to an unfinished object.
objc::Ref<uikit::UINavigationController> navigationWith(const objc::Ref<uikit::UIViewController>& root) {
    auto nav = objc::make<uikit::UINavigationController>();
    nav->initWithRootViewController(root);
    return nav;
}
}  // namespace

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

objc::Ref<MessageViewController> MailApplication::openMessage(std::size_t number, bool animated) {
    if (number < 1 || number > inboxMessages().size()) return nullptr;
    return showMessage(attachmentsOfMessage(number), animated);
}

}  // namespace host

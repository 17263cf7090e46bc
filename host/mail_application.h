#pragma once
// The host's user interface: a window with the inbox in a navigation
// controller; the compose screen presented over it in its own navigation
// controller; a received message pushed onto the inbox.
#include "host/compose_view_controller.h"
#include "host/mailbox_view_controller.h"
#include "host/message_view_controller.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/views/ui_window.h"

namespace host {

class MailApplication {
public:
    static MailApplication& shared();

    // Puts the window on screen with the inbox.
    void start();
    bool started() const { return window_ != nullptr; }
    uikit::UIWindow* window() const { return window_.get(); }
    uikit::UINavigationController* inbox() const { return inbox_.get(); }

    // A new compose screen comes on screen; none while another screen is
    // being presented or the application has not started.
    objc::Ref<ComposeViewController> compose(bool animated = true);
    // A received message with its attachments, pushed onto the inbox.
    objc::Ref<MessageViewController> showMessage(const std::vector<objc::Value>& attachments, bool animated = true);
    // Message `number` of the inbox (from 1) with its files, as a tap on its
    // row opens it; none for a number the inbox does not hold.
    objc::Ref<MessageViewController> openMessage(std::size_t number, bool animated = true);

private:
    objc::Ref<uikit::UIWindow> window_;
    objc::Ref<uikit::UINavigationController> inbox_;
};

}  // namespace host

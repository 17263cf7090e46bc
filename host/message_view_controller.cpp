#include "host/message_view_controller.h"

#include "objc/class_builder.h"
#include "uikit/controllers/ui_navigation_controller.h"

namespace host {

MessageViewController::MessageViewController() : context_(objc::make<MFMessageViewingContext>()) {
    setTitle("Message");
}

void MessageViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // By message send, so that an extension's replacement runs.
    objc::send(this, "_setupTransferButtonAnimated:", animated);
}

void MessageViewController::setupTransferButtonAnimated(bool animated) {
    transferButtonItem_ =
        uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemReply, objc::Value(this), "transfer:");
    auto flexible = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemFlexibleSpace, {}, "");
    setToolbarItemsAnimated(uikit::barItemsToValue({flexible, transferButtonItem_}), animated);
    // The toolbar shows the item, which so gets its view.
    if (auto* nav = navigationController()) {
        nav->setToolbarHiddenAnimated(false, animated);
        nav->refreshToolbar();
    }
}

objc::Value MessageViewController::activitiesForDocumentInteractionController(const objc::Value&) { return {}; }

void MessageViewController::transfer(const objc::Value&) {}

void registerMessageViewControllerClass() {
    objc::ClassBuilder<MFMessageViewingContext>("MFMessageViewingContext", "NSObject")
        .method<&MFMessageViewingContext::attachments>("attachments");
    objc::ClassBuilder<MessageViewController>("MessageViewController", "UIViewController")
        .method<&MessageViewController::messageViewingContext>("messageViewingContext")
        .method<&MessageViewController::setupTransferButtonAnimated>("_setupTransferButtonAnimated:")
        .method<&MessageViewController::activitiesForDocumentInteractionController>(
            "activitiesForDocumentInteractionController:")
        .method<&MessageViewController::transfer>("transfer:")
        .ivar<&MessageViewController::transferButtonItem_>("_transferButtonItem");
}

}  // namespace host

#include "host/message_view_controller.h"

#include "objc/class_builder.h"

namespace host {

MessageViewController::MessageViewController() : context_(objc::make<MFMessageViewingContext>()) {
    setTitle("Message");
}

void MessageViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // By message send, so that an extension's replacement runs.
    objc::send(this, "_setupTransferButtonAnimated:", false);
}

void MessageViewController::setupTransferButtonAnimated(bool animated) {
    transferButtonItem_ =
        uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemReply, objc::Value(this), "transfer:");
    auto flexible = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemFlexibleSpace, {}, "");
    setToolbarItemsAnimated(uikit::barItemsToValue({flexible, transferButtonItem_}), animated);
    // The item has its view from now on, whether or not a toolbar shows it yet.
    transferButtonItem_->makeView();
}

objc::Value MessageViewController::activitiesForDocumentInteractionController(const objc::Value&) { return {}; }

void MessageViewController::transfer(const objc::Value&) {}

void registerMessageViewControllerClass() {
    objc::ClassBuilder<MFMessageViewingContext>("MFMessageViewingContext", "NSObject")
        .method<&MFMessageViewingContext::attachments>("attachments");
    objc::ClassBuilder<MessageViewController>("MessageViewController", "UIViewController")
        .method<&MessageViewController::viewDidLoad>("viewDidLoad")
        .method<&MessageViewController::messageViewingContext>("messageViewingContext")
        .method<&MessageViewController::setupTransferButtonAnimated>("_setupTransferButtonAnimated:")
        .method<&MessageViewController::activitiesForDocumentInteractionController>(
            "activitiesForDocumentInteractionController:")
        .method<&MessageViewController::transfer>("transfer:")
        .ivar<&MessageViewController::transferButtonItem_>("_transferButtonItem");
}

}  // namespace host

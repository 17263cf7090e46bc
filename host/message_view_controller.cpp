#include "host/message_view_controller.h"

#include "host/document_activities.h"
#include "objc/class_builder.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/controls/ui_control.h"

namespace host {

MessageViewController::MessageViewController() : context_(objc::make<MFMessageViewingContext>()) {
    setTitle("Message");
}

void MessageViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // One line per attachment, as the message shows them below its text.
    if (!attachmentsShown_) {
        attachmentsShown_ = true;
        double y = 8;
        auto attachments = context_->attachments();  // a copy: keep it alive while iterating
        for (const auto& a : attachments->items()) {
            auto label = uikit::UILabel::create(objc::CGRectMake(8, y, 304, 24));
            label->setText(objc::send(a, "fileName").str());
            view()->addSubview(label);
            y += 28;
        }
    }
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

objc::Value MessageViewController::activitiesForDocumentInteractionController(const objc::Value& controller) {
    return documentActivitiesFor(controller);
}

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

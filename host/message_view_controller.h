#pragma once
// MessageViewController: the host's viewer of a received message, with the
// transfer button in its toolbar and the message's attachments in its
// viewing context.
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controllers/ui_view_controller.h"

namespace host {

// What the viewer shows: the message and its attachments.
class MFMessageViewingContext : public objc::NSObject {
public:
    objc::Ref<foundation::NSArray> attachments() const { return foundation::NSArray::create(attachments_); }
    void addAttachment(const objc::Value& a) {
        if (a.isObject()) attachments_.push_back(a);
    }

private:
    std::vector<objc::Value> attachments_;
};

class MessageViewController : public uikit::UIViewController {
public:
    MessageViewController();

    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;
    objc::Ref<MFMessageViewingContext> messageViewingContext() const { return context_; }

    // Host name table entry 8: puts the transfer button in the toolbar.
    void setupTransferButtonAnimated(bool animated);
    // Entry 7: the application activities offered for a document: the
    // host's Copy and Print.
    objc::Value activitiesForDocumentInteractionController(const objc::Value& controller);

    // The transfer button's own action: reply or forward (the host's business).
    void transfer(const objc::Value& sender);

    objc::Ref<uikit::UIBarButtonItem> transferButtonItem_;
    bool attachmentsShown_ = false;

private:
    void showAttachments();
    objc::Ref<MFMessageViewingContext> context_;
};

void registerMessageViewControllerClass();

}  // namespace host

#include "host/message_view_controller.h"

#include <algorithm>

#include "host/attachment_chip.h"
#include "host/document_activities.h"
#include "host/mail_orientation.h"
#include "objc/class_builder.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/ui_image.h"

namespace host {

MessageViewController::MessageViewController() : context_(objc::make<MFMessageViewingContext>()) {
    setTitle("Message");
}

void MessageViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The message's attachments below its text: pictures as thumbnails
    // with their names, other files as chips.
    if (!attachmentsShown_) {
        // The view can appear again, for instance when a screen above it is popped; without the
        // flag every return would add the attachments a second time.
        attachmentsShown_ = true;
        showAttachments();
    }
    // By message send, so that an extension's replacement runs.
    objc::send(this, "_setupTransferButtonAnimated:", animated);
}

bool MessageViewController::shouldAutorotateToInterfaceOrientation(long orientation) {
    return mailScreenAllowsOrientation(orientation);
}

// Stacks the attachments from the top margin down; `y` is where the next one begins.
void MessageViewController::showAttachments() {
    constexpr double kMargin = 8, kThumbnailWidth = 120, kCaption = 20;
    // A view 320 points wide leaves 304 between the margins.
    const double width = view()->bounds().size.width - 2 * kMargin;
    double y = kMargin;
    auto attachments = context_->attachments();  // a copy: keep it alive while iterating
    for (const auto& a : attachments->items()) {
        const std::string name = objc::send(a, "fileName").str();
        const std::string mime = objc::send(a, "mimeType").str();
        auto data = objc::send(a, "fetchLocalData");
        auto* bytes = data.as<foundation::NSData>();
        objc::Ref<uikit::UIImage> picture;
        // The prefix test lets only image types reach the decoder. A file that does not decode
        // leaves `picture` without a usable width and becomes a chip.
        if (mime.rfind("image/", 0) == 0) picture = uikit::UIImage::imageWithData(bytes);
        if (picture && picture->size().width > 0) {
            const objc::CGSize natural = picture->size();
            const double w = std::min(kThumbnailWidth, width);
            auto thumbnail = uikit::UIImageView::create(picture);
            // Height follows the picture's proportions: 400 by 300 at 120 wide gives 90. The width
            // test above also keeps this division from meeting zero.
            thumbnail->setFrame(objc::CGRectMake(kMargin, y, w, w * natural.height / natural.width));
            view()->addSubview(thumbnail);
            // With that first picture at y 8, the caption starts at 8 + 90 + 2 = 100 and the next
            // attachment at 100 + 20 + 8 = 128.
            y += thumbnail->frame().size.height + 2;
            auto caption = uikit::UILabel::create(objc::CGRectMake(kMargin, y, width, kCaption));
            caption->setText(name);
            caption->setFont(uikit::UIFont::systemFontOfSize(12));
            view()->addSubview(caption);
            y += kCaption + kMargin;
        } else {
            // Without local data the chip still appears, with a size of 0 bytes.
            const objc::CGSize size = attachmentChipSize(name, bytes ? bytes->length() : 0, width);
            view()->addSubview(AttachmentChipView::create(objc::CGRectMake(kMargin, y, size.width, size.height), name,
                                                          mime, bytes ? bytes->length() : 0));
            y += size.height + kMargin;
        }
    }
}

void MessageViewController::setupTransferButtonAnimated(bool animated) {
    transferButtonItem_ = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemReply, objc::Value(this),
                                                               "transfer:");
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
    registerAttachmentChipViewClass();
    objc::ClassBuilder<MFMessageViewingContext>("MFMessageViewingContext", "NSObject")
        .method<&MFMessageViewingContext::attachments>("attachments");
    objc::ClassBuilder<MessageViewController>("MessageViewController", "UIViewController")
        .method<&MessageViewController::messageViewingContext>("messageViewingContext")
        .method<&MessageViewController::shouldAutorotateToInterfaceOrientation>(
            "shouldAutorotateToInterfaceOrientation:")
        .method<&MessageViewController::setupTransferButtonAnimated>("_setupTransferButtonAnimated:")
        .method<&MessageViewController::activitiesForDocumentInteractionController>(
            "activitiesForDocumentInteractionController:")
        .method<&MessageViewController::transfer>("transfer:")
        .ivar<&MessageViewController::transferButtonItem_>("_transferButtonItem");
}

}  // namespace host

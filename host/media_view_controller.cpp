/*
 * Answers the stored path of an attachment's file wrapper, and an empty string for any other
 * value, through a class method registered with the runtime.
 */
#include "host/media_view_controller.h"

#include "host/attachment.h"
#include "objc/class_builder.h"

namespace host {

std::string MediaViewController::pathToAttachment(const objc::Value& wrapper) {
    auto* w = wrapper.as<MFAttachmentFileWrapper>();
    return w ? w->storePath() : std::string();
}

void registerMediaViewControllerClass() {
    objc::ClassBuilder<MediaViewController>("MediaViewController", "NSObject")
        .classMethod<&MediaViewController::pathToAttachment>("pathToAttachment:");
}

}  // namespace host

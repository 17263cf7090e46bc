#pragma once
// Saving every attachment of a message into a folder the user picks: from a
// received message (long press on its transfer button) and from the message
// being composed (the counter button of the attachment menu).
#include <string>
#include <vector>

#include "objc/runtime.h"

namespace bl {

// Replacement of the message viewer's operation after which its transfer
// button has a view: adds the long-press recogniser. `previous` is the slot
// that holds the host's implementation.
objc::IMP transferButtonSetupReplacement(const objc::IMP* previous);
// BL_handleSaveAttachmentsGesture: on the message viewer controller.
objc::IMP handleSaveAttachmentsGestureIMP();
// finder:didSelectPath: on the message viewer controller.
objc::IMP messageViewerDidSelectPathIMP();
// finder:didSelectPath: on the compose controller.
objc::IMP composeDidSelectPathIMP();

// The host's own file of a received message's attachment, fetched first
// when it is not on the device yet; empty when the host has none. Not on
// the main thread: the fetch may wait.
std::string attachmentHostFile(const objc::Value& attachment);

// The background task of a received message's save, run on the global queue.
// `attachments` is a copy of the host's list, taken on the main thread.
void saveMessageAttachments(const std::vector<objc::Value>& attachments, const std::string& folder);

}  // namespace bl

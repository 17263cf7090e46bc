#pragma once
// Putting what the pickers and browsers return into the message body at the
// cursor: attachment nodes, HTML pasted as HTML, and links.
#include <string>

#include "objc/runtime.h"

namespace bl {

// Registers BLResponder, whose class object is the delegate of both pickers.
void registerResponderClass();

// Methods added to the compose controller.
objc::IMP finderDidSelectItemsAtPathsIMP();
objc::IMP cloudControllerDidSelectItemsAtPathsIMP();
objc::IMP cloudControllerDidSelectLinkIMP();

void insertAttachmentNode(objc::Object* bodyField, objc::Object* range, const std::string& fileName,
                          const objc::Value& bytes);

// A link as a folder list's swipe inserts it: an anchor whose text is the
// address, then `after` as text when given; the range ends after them.
void insertLinkNode(objc::Object* bodyField, objc::Object* range, const std::string& url,
                    const std::string& after = "");

// The compose controller's item counter (0 on a new compose controller).
std::uint64_t itemCounter(objc::Object* composeController);

}  // namespace bl

#pragma once
// The host's own activities for a document it shares: Copy (the document's
// bytes onto the host's pasteboard) and Print (into the host's print queue).
// They exist only on systems with the activity class.
#include <string>
#include <vector>

#include "foundation/collections.h"

namespace host {

// The activities the message viewer offers for a document interaction
// controller: none without a controller or on a system without activities.
objc::Value documentActivitiesFor(const objc::Value& documentController);

// What Copy put on the pasteboard last; what Print queued, oldest first.
objc::Ref<foundation::NSData> pasteboardData();
std::vector<std::string> printQueue();

void registerDocumentActivityClass();

}  // namespace host

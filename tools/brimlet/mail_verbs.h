#pragma once
// What a user of the mail application sees and does beyond the compose
// screen: the received messages, the attach control and the transfer button,
// and the message body.
#include <string>

#include "foundation/result.h"

namespace brimlet {

// Registers the finders "attach" and "transfer" and the verbs
// "open message N" and "print body".
void registerMailVerbs();
// Writes the mailbox and the documents every fresh device holds.
foundation::Result<void> writeDeviceFixtures(const std::string& root);

}  // namespace brimlet

#pragma once
// The inbox's received messages: who sent each, what about, when, and the
// files it carries. Messages are numbered from 1, in the inbox's order.
#include <string>
#include <vector>

#include "objc/value.h"

namespace host {

struct MailFile {
    std::string name, mimeType, bytes;
    bool onDevice;  // already fetched into the host's store
};

struct MailMessage {
    std::string sender, subject, date;
    std::vector<MailFile> files;
};

const std::vector<MailMessage>& inboxMessages();
// Message `number`'s files as the viewer's attachment objects, each kept at
// its own path of the host's store.
std::vector<objc::Value> attachmentsOfMessage(std::size_t number);
// "1 attachment", "3 attachments"; none for a message without files.
std::string attachmentCountText(const MailMessage& message);

}  // namespace host

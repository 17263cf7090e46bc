#include "host/mailbox.h"

#include "host/attachment.h"
#include "host/sample_files.h"

namespace host {

const std::vector<MailMessage>& inboxMessages() {
    static const std::vector<MailMessage> messages = [] {
        std::vector<MailMessage> m;
        m.push_back({"Ada Lindqvist",
                     "Invoice and the signed scan",
                     "Yesterday",
                     {{"invoice.pdf", "application/pdf", samplePDF(), true},
                      {"scan.jpg", "image/jpeg", sampleJPEG(), true},
                      {"notes.txt", "text/plain", "Meeting at ten.\n", false}}});
        m.push_back({"Tomas Reed", "Lunch on Friday?", "Monday", {}});
        return m;
    }();
    return messages;
}

std::vector<objc::Value> attachmentsOfMessage(std::size_t number) {
    const auto& messages = inboxMessages();
    if (number < 1 || number > messages.size()) return {};
    std::vector<objc::Value> out;
    for (const auto& f : messages[number - 1].files)
        out.emplace_back(objc::make<MFAttachment>(
            f.name, f.mimeType, f.bytes,
            "/var/mobile/Library/Mail/Attachments/" + std::to_string(number) + "/" + f.name, f.onDevice));
    return out;
}

std::string attachmentCountText(const MailMessage& message) {
    const std::size_t n = message.files.size();
    if (n == 0) return {};
    return std::to_string(n) + (n == 1 ? " attachment" : " attachments");
}

}  // namespace host

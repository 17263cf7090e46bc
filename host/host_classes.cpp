#include "host/host_classes.h"

#include <functional>
#include <utility>

#include "host/attachment.h"
#include "host/compose_body_field.h"
#include "host/compose_view_controller.h"
#include "host/document_activities.h"
#include "host/mail_application.h"
#include "host/media_view_controller.h"
#include "host/message_view_controller.h"
#include "host/type_reporter.h"

namespace host {

namespace {

constexpr std::pair<const char*, void (*)()> kClasses[] = {
    {"MFTypeReporter", registerTypeReporterClass},
    {"MFAttachment", registerAttachmentClasses},
    {"MediaViewController", registerMediaViewControllerClass},
    {"MFComposeBodyField", registerComposeBodyFieldClass},
    {"ComposeViewController", registerComposeViewControllerClass},
    {"MessageViewController", registerMessageViewControllerClass},
    {"MFDocumentActivity", registerDocumentActivityClass},
    {"MailboxViewController", registerMailboxClass},
};

}  // namespace

void registerHostClasses(const std::string& without) {
    for (const auto& [name, registerClass] : kClasses)
        if (without != name) registerClass();
}

std::vector<std::string_view> hostClassNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : kClasses) names.emplace_back(entry.first);
    return names;
}

}  // namespace host

/*
 * Keeps one table of class names and registration functions and runs them in order, leaving out at
 * most the one named by the caller.
 */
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

void registerHostClasses(const std::string& without) {
    const std::pair<const char*, void (*)()> classes[] = {
        {"MFTypeReporter", registerTypeReporterClass},
        {"MFAttachment", registerAttachmentClasses},
        {"MediaViewController", registerMediaViewControllerClass},
        {"MFComposeBodyField", registerComposeBodyFieldClass},
        {"ComposeViewController", registerComposeViewControllerClass},
        {"MessageViewController", registerMessageViewControllerClass},
        {"MFDocumentActivity", registerDocumentActivityClass},
        {"MailboxViewController", registerMailboxClass},
    };
    // An empty or unknown name matches no entry, so everything is registered. Leaving out
    // "MessageViewController" also drops the viewing context and attachment chip classes, since
    // its function registers them too.
    for (const auto& [name, registerClass] : classes)
        if (without != name) registerClass();
}

}  // namespace host

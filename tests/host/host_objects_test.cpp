/*
 * Exercises the mail host's objects mostly through runtime message sends and instance variable
 * lookups by name. The fixture points the device root at a temporary directory and registers the
 * host classes once, and the tests then share that state. Attachments are followed from wrapper to
 * path to bytes on disk. The compose and message screens are checked for the buttons, fields,
 * document nodes and attachment lists reachable from outside.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/device.h"
#include "host/attachment.h"
#include "host/compose_view_controller.h"
#include "host/device_paths.h"
#include "host/host_classes.h"
#include "host/mail_application.h"
#include "foundation/run_loop.h"
#include "host/message_view_controller.h"
#include "objc/runtime.h"
#include "uikit/bars/ui_bar_button_item.h"

namespace {

namespace fs = std::filesystem;

class HostObjects : public ::testing::Test {
protected:
    // Runs once for the suite. Registration has to come before the tests, which look classes up by
    // name through sendClass and objc_getClass.
    static void SetUpTestSuite() {
        root_ = (fs::temp_directory_path() / ("brimlet-host-test-" + std::to_string(::getpid()))).string();
        host::setDeviceRoot(root_);
        host::registerHostClasses();
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    // Takes a path as the device sees it and reads the real file behind it. A path that can't be
    // mapped or opened gives an empty string, so comparing with the expected bytes also proves
    // that the file exists.
    static std::string fileAt(const std::string& devicePath) {
        std::ifstream in(foundation::Device::realPath(devicePath).valueOr(""), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static inline std::string root_;
};

TEST_F(HostObjects, ForcedDownloadFetchesTheFileAndFillsThePath) {
    auto a = objc::make<host::MFAttachment>("report.pdf", "application/pdf", "%PDF-1",
                                            "/var/mobile/Library/Mail/1/report.pdf", false);
    // Without forcing, the wrapper comes back with an empty path and nothing is written. The
    // forced call below writes the bytes and fills the path in.
    objc::Value lazy = objc::send(a, "fileWrapperForcingDownload:", false);
    EXPECT_EQ(objc::send(lazy, "path").str(), "");
    EXPECT_FALSE(fs::exists(*foundation::Device::realPath("/var/mobile/Library/Mail/1/report.pdf")));

    objc::Value w = objc::send(a, "fileWrapperForcingDownload:", true);
    EXPECT_EQ(objc::send(w, "path").str(), "/var/mobile/Library/Mail/1/report.pdf");
    EXPECT_EQ(fileAt("/var/mobile/Library/Mail/1/report.pdf"), "%PDF-1");
    EXPECT_EQ(objc::send(w, "preferredFilename").str(), "report.pdf");
    objc::Value contents = objc::send(w, "regularFileContents");
    auto* data = contents.as<foundation::NSData>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bytes(), "%PDF-1");
}

TEST_F(HostObjects, AFileAlreadyOnTheDeviceIsFoundThroughTheMediaViewer) {
    // The last argument puts the file on the device from the start, in contrast to the false in
    // the test above. Even a forced wrapper then has an empty path, and the path comes from asking
    // MediaViewController instead.
    auto a = objc::make<host::MFAttachment>("a.txt", "text/plain", "hello", "/var/mobile/Library/Mail/2/a.txt", true);
    objc::Value w = objc::send(a, "fileWrapperForcingDownload:", true);
    EXPECT_EQ(objc::send(w, "path").str(), "");
    std::string path = objc::sendClass("MediaViewController", "pathToAttachment:", w).str();
    EXPECT_EQ(path, "/var/mobile/Library/Mail/2/a.txt");
    EXPECT_EQ(fileAt(path), "hello");
    // An argument that is not a file wrapper gives an empty path.
    EXPECT_EQ(objc::sendClass("MediaViewController", "pathToAttachment:", objc::Value("x")).str(), "");
}

TEST_F(HostObjects, AttachmentWithoutWrapperGivesNameAndBytes) {
    auto a = objc::make<host::MFDataAttachment>("photo.jpg", "image/jpeg", "\xff\xd8");
    // This attachment class lacks the wrapper method, so a caller has to test for it and fall back
    // to fileName and fetchLocalData.
    EXPECT_FALSE(objc::respondsTo(objc::Value(a), "fileWrapperForcingDownload:"));
    EXPECT_EQ(objc::send(a, "fileName").str(), "photo.jpg");
    objc::Value data = objc::send(a, "fetchLocalData");
    ASSERT_NE(data.as<foundation::NSData>(), nullptr);
    EXPECT_EQ(data.as<foundation::NSData>()->bytes(), "\xff\xd8");
}

TEST_F(HostObjects, ComposeControllerOffersWhatExtensionsUse) {
    auto c = host::ComposeViewController::create();
    EXPECT_EQ(c->title(), "New Message");
    auto* item = c->navigationItem();
    ASSERT_FALSE(item->leftItems().empty());
    EXPECT_EQ(item->leftItems()[0]->systemItem(), uikit::UIBarButtonSystemItemCancel);
    // The button targets the controller itself, which is why sendAction on the item is enough to
    // mark the compose screen as cancelled.
    EXPECT_EQ(item->leftItems()[0]->target().object(), c.get());
    item->leftItems()[0]->sendAction();
    EXPECT_TRUE(c->wasCancelled());

    objc::Value body = objc::send(c, "bodyField");
    EXPECT_EQ(objc::className(body.object()), "MFComposeBodyField");
    // The runtime must know the variable by this exact name, because the document is fetched
    // through the same lookup just below.
    EXPECT_NE(objc::class_getInstanceVariable(objc::objc_getClass("MFComposeBodyField"), "_document"), nullptr);
    EXPECT_TRUE(objc::send(body, "becomeFirstResponder").toBool());
    // The body's document, its selection, and an attachment node inserted there.
    objc::Value doc = objc::object_getIvar(
        body.object(), objc::class_getInstanceVariable(objc::objc_getClass("MFComposeBodyField"), "_document"));
    EXPECT_EQ(objc::className(doc.object()), "DOMDocument");
    objc::Value range = objc::send(body, "selectedDOMRange");
    EXPECT_EQ(objc::className(range.object()), "DOMRange");
    objc::Value node = objc::send(body,
                                  "_nodeForAttachmentData:text:type:", objc::Value(foundation::NSData::create("abc")),
                                  "a.txt", "text/plain");
    ASSERT_TRUE(node.isObject());
    // The new node shows up in the document once it is inserted at the selection. The HTML is read
    // back from the document's body, which proves that the range belongs to that same document.
    objc::send(range, "insertNode:", node);
    std::string html = objc::send(objc::send(doc, "body"), "innerHTML").str();
    EXPECT_NE(html.find("a.txt"), std::string::npos) << html;
    EXPECT_NE(html.find("text/plain"), std::string::npos) << html;

    // With nothing attached the result is an empty array, not nil, so callers can count it without
    // a special case.
    objc::Value empty = objc::send(c, "attachments");
    auto* none = empty.as<foundation::NSArray>();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count(), 0u);
    c->addAttachment(objc::Value(objc::make<host::MFDataAttachment>("a", "b", "c")));
    objc::Value one = objc::send(c, "attachments");
    EXPECT_EQ(one.as<foundation::NSArray>()->count(), 1u);

    // The body area lies inside the screen's view, below the header rows.
    uikit::UIView* view = c->view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(c->bodyField()->isDescendantOfView(view));
    EXPECT_GT(c->bodyField()->frame().size.height, 100);
}

TEST_F(HostObjects, MessageViewerSetsUpItsTransferButtonByMessageSend) {
    host::MailApplication::shared().start();
    auto attachment = objc::make<host::MFDataAttachment>("a.txt", "text/plain", "x");
    auto m = host::MailApplication::shared().showMessage({objc::Value(attachment)}, false);
    ASSERT_TRUE(m);
    // Lets work queued by showing the message finish before the button is read from the instance
    // variable.
    foundation::RunLoop::main().runUntilIdle();
    objc::Value item = objc::object_getIvar(
        m.get(), objc::class_getInstanceVariable(objc::objc_getClass("MessageViewController"), "_transferButtonItem"));
    ASSERT_TRUE(item.isObject());
    EXPECT_TRUE(objc::send(item, "view").isObject());
    EXPECT_TRUE(objc::send(m, "activitiesForDocumentInteractionController:", objc::Value()).isNil());
    objc::Value list = objc::send(objc::send(m, "messageViewingContext"), "attachments");
    auto* attachments = list.as<foundation::NSArray>();
    ASSERT_NE(attachments, nullptr);
    ASSERT_EQ(attachments->count(), 1u);
    // Compares addresses: the viewing context must hand out the very attachment passed to
    // showMessage, not an equal copy.
    EXPECT_EQ(attachments->objectAtIndex(0).object(), attachment.get());
}

}  // namespace

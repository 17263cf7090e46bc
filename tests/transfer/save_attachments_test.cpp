#include <gtest/gtest.h>

#include "device_fixture.h"
#include "foundation/collections.h"
#include "host/attachment.h"
#include "host/host_classes.h"
#include "objc/class_builder.h"
#include "transfer/save_attachments.h"

namespace {

// Stands for the file browser and for a compose controller: answers what the
// saving code asks of them.
class FakeBrowser : public objc::NSObject {
public:
    int dismissed = 0;
    void dismiss() { ++dismissed; }
};
class FakeCompose : public objc::NSObject {
public:
    objc::Ref<foundation::NSArray> list = foundation::NSArray::create();
    objc::Ref<foundation::NSArray> attachments() const { return list; }
};

void registerFakes() {
    static bool once = [] {
        host::registerHostClasses();
        objc::ClassBuilder<FakeBrowser>("TransferTestBrowser", "NSObject").method<&FakeBrowser::dismiss>("dismiss");
        objc::ClassBuilder<FakeCompose>("TransferTestCompose", "NSObject")
            .method<&FakeCompose::attachments>("attachments");
        return true;
    }();
    (void)once;
}

class SaveAttachmentsTest : public DeviceRootTest {
protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        registerFakes();
    }
    objc::Ref<host::MFAttachment> received(const std::string& name, const std::string& bytes, bool onDevice) {
        return objc::make<host::MFAttachment>(name, "application/octet-stream", bytes, "/var/mobile/Mail/" + name,
                                              onDevice);
    }
};

TEST_F(SaveAttachmentsTest, LinksWhenTheHostFileHasOneLinkAndCopiesOtherwise) {
    auto list = foundation::NSArray::create({objc::Value(received("invoice.pdf", "%PDF", true))});
    bl::saveMessageAttachments(objc::Ref<objc::Object>(list.get()), "/var/mobile/Saved");
    EXPECT_EQ(read("/var/mobile/Saved/invoice.pdf"), "%PDF");
    EXPECT_EQ(links("/var/mobile/Mail/invoice.pdf"), 2u);

    std::filesystem::create_directories(real("/var/mobile/Other"));
    bl::saveMessageAttachments(objc::Ref<objc::Object>(list.get()), "/var/mobile/Other");
    EXPECT_EQ(read("/var/mobile/Other/invoice.pdf"), "%PDF");
    EXPECT_EQ(links("/var/mobile/Mail/invoice.pdf"), 2u) << "the second save copies";
    EXPECT_EQ(links("/var/mobile/Other/invoice.pdf"), 1u);
}

TEST_F(SaveAttachmentsTest, FetchesAttachmentsNotYetOnTheDeviceAndNumbersTakenNames) {
    write("/var/mobile/Saved/notes.txt", "mine");
    auto list = foundation::NSArray::create(
        {objc::Value(received("notes.txt", "remote text", false)), objc::Value(received("scan.jpg", "jpeg", true))});
    ASSERT_FALSE(std::filesystem::exists(real("/var/mobile/Mail/notes.txt")));
    bl::saveMessageAttachments(objc::Ref<objc::Object>(list.get()), "/var/mobile/Saved");
    EXPECT_EQ(read("/var/mobile/Saved/notes.txt"), "mine");
    EXPECT_EQ(read("/var/mobile/Saved/notes_1.txt"), "remote text");
    EXPECT_EQ(read("/var/mobile/Saved/scan.jpg"), "jpeg");
}

TEST_F(SaveAttachmentsTest, ComposeSideWritesEachAttachmentUnderASafeUniqueName) {
    auto compose = objc::make<FakeCompose>();
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("scan.jpg", "image/jpeg", "one")));
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("scan.jpg", "image/jpeg", "two")));
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("../../escape.txt", "text/plain", "x")));
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("", "text/plain", "nameless")));
    compose->list->addObject(objc::Value(received("report.pdf", "pdf bytes", true)));
    auto browser = objc::make<FakeBrowser>();
    objc::IMP imp = bl::composeDidSelectPathIMP();
    const objc::Value args[] = {objc::Value(browser), objc::Value("/var/mobile/Saved")};
    objc::callIMP(imp, compose.get(), objc::sel_registerName("finder:didSelectPath:"), args);
    EXPECT_EQ(browser->dismissed, 1);
    EXPECT_EQ(names("/var/mobile/Saved"),
              (std::vector<std::string>{"Untitled", "escape.txt", "report.pdf", "scan.jpg", "scan_1.jpg"}));
    EXPECT_EQ(read("/var/mobile/Saved/scan.jpg"), "one");
    EXPECT_EQ(read("/var/mobile/Saved/scan_1.jpg"), "two");
    EXPECT_EQ(read("/var/mobile/Saved/report.pdf"), "pdf bytes");
    EXPECT_FALSE(std::filesystem::exists(root_ / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(real("/var/escape.txt")));
}

}  // namespace

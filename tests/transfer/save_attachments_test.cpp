#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <csignal>
#include <thread>

#include "device_fixture.h"
#include "foundation/collections.h"
#include "foundation/error.h"
#include "foundation/run_loop.h"
#include "host/attachment.h"
#include "host/host_classes.h"
#include "objc/class_builder.h"
#include "transfer/save_attachments.h"

namespace {

// Stands for the file browser and for a compose controller: answers what the
// saving code asks of them.
class FakeBrowser : public objc::NSObject {
public:
    // A count rather than a flag, so a second dismissal would be noticed too.
    int dismissed = 0;
    void dismiss() { ++dismissed; }
};
class FakeCompose : public objc::NSObject {
public:
    objc::Ref<foundation::NSArray> list = foundation::NSArray::create();
    objc::Ref<foundation::NSArray> attachments() const { return list; }
};

// A compose-side attachment whose bytes cannot be had.
class NoBytesAttachment : public objc::NSObject {
public:
    std::string fileName() const { return "lost.txt"; }
    // An empty Value is the nil answer that stands for bytes that could not be fetched.
    objc::Value fetchLocalData() const { return {}; }
};
// A message viewer whose context hands out its live, changing array.
class LiveContext : public objc::NSObject {
public:
    objc::Ref<foundation::NSArray> list = foundation::NSArray::create();
    objc::Ref<foundation::NSArray> attachments() const { return list; }
};
class LiveViewer : public objc::NSObject {
public:
    // The viewer holds its context and the context holds the list, so a test can change the list
    // behind the saving code's back through viewer->context->list.
    objc::Ref<LiveContext> context = objc::make<LiveContext>();
    objc::Ref<LiveContext> messageViewingContext() const { return context; }
};

// Registers the host's classes and then the fakes. The static initializer makes later calls do
// nothing, so each test's SetUp may call this freely.
void registerFakes() {
    static bool once = [] {
        host::registerHostClasses();
        objc::ClassBuilder<FakeBrowser>("TransferTestBrowser", "NSObject").method<&FakeBrowser::dismiss>("dismiss");
        objc::ClassBuilder<FakeCompose>("TransferTestCompose", "NSObject")
            .method<&FakeCompose::attachments>("attachments");
        objc::ClassBuilder<NoBytesAttachment>("TransferTestNoBytes", "NSObject")
            .method<&NoBytesAttachment::fileName>("fileName")
            .method<&NoBytesAttachment::fetchLocalData>("fetchLocalData");
        objc::ClassBuilder<LiveContext>("TransferTestLiveContext", "NSObject")
            .method<&LiveContext::attachments>("attachments");
        objc::ClassBuilder<LiveViewer>("TransferTestLiveViewer", "NSObject")
            .method<&LiveViewer::messageViewingContext>("messageViewingContext");
        return true;
    }();
    (void)once;
}

// Collects the alerts shown while it lives.
class AlertLog {
public:
    AlertLog() {
        foundation::setAlertPresenter(
            [this](const std::string& title, const std::string&) { titles.push_back(title); });
    }
    ~AlertLog() { foundation::setAlertPresenter({}); }
    std::vector<std::string> titles;
};

// Writes beyond `bytes` bytes fail with EFBIG while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write fails with EFBIG instead, and that failure is what the test needs.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes both process-wide changes, the limit first, so the signal is still ignored until
    // larger writes are allowed again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

class SaveAttachmentsTest : public DeviceRootTest {
protected:
    void SetUp() override {
        // The base must come first: it creates the device folders that the attachments and the
        // saves use.
        DeviceRootTest::SetUp();
        registerFakes();
    }
    // Makes an attachment whose host file belongs at /var/mobile/Mail/<name>. With onDevice false
    // that file does not exist until the save has the bytes fetched.
    objc::Ref<host::MFAttachment> received(const std::string& name, const std::string& bytes, bool onDevice) {
        return objc::make<host::MFAttachment>(name, "application/octet-stream", bytes, "/var/mobile/Mail/" + name,
                                              onDevice);
    }
};

TEST_F(SaveAttachmentsTest, LinksWhenTheHostFileHasOneLinkAndCopiesOtherwise) {
    auto list = foundation::NSArray::create({objc::Value(received("invoice.pdf", "%PDF", true))});
    bl::saveMessageAttachments(list->items(), "/var/mobile/Saved");
    EXPECT_EQ(read("/var/mobile/Saved/invoice.pdf"), "%PDF");
    // The saved name is a second hard link to the mail file, so its count went from 1 to 2 and no
    // bytes were copied.
    EXPECT_EQ(links("/var/mobile/Mail/invoice.pdf"), 2u);

    std::filesystem::create_directories(real("/var/mobile/Other"));
    bl::saveMessageAttachments(list->items(), "/var/mobile/Other");
    EXPECT_EQ(read("/var/mobile/Other/invoice.pdf"), "%PDF");
    // The mail file already had two links when this save began, so a third was not made: its count
    // stays at 2 and the new file stands alone with 1.
    EXPECT_EQ(links("/var/mobile/Mail/invoice.pdf"), 2u) << "the second save copies";
    EXPECT_EQ(links("/var/mobile/Other/invoice.pdf"), 1u);
}

TEST_F(SaveAttachmentsTest, FetchesAttachmentsNotYetOnTheDeviceAndNumbersTakenNames) {
    write("/var/mobile/Saved/notes.txt", "mine");
    auto list = foundation::NSArray::create(
        {objc::Value(received("notes.txt", "remote text", false)), objc::Value(received("scan.jpg", "jpeg", true))});
    // Makes sure the attachment really starts out without a host file; otherwise the fetch would
    // go untested.
    ASSERT_FALSE(std::filesystem::exists(real("/var/mobile/Mail/notes.txt")));
    bl::saveMessageAttachments(list->items(), "/var/mobile/Saved");
    EXPECT_EQ(read("/var/mobile/Saved/notes.txt"), "mine");
    // notes.txt was taken by the user's own file, so the fetched text goes to the first free
    // number and the old content stays.
    EXPECT_EQ(read("/var/mobile/Saved/notes_1.txt"), "remote text");
    EXPECT_EQ(read("/var/mobile/Saved/scan.jpg"), "jpeg");
}

TEST_F(SaveAttachmentsTest, ComposeSideWritesEachAttachmentUnderASafeUniqueName) {
    auto compose = objc::make<FakeCompose>();
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("scan.jpg", "image/jpeg", "one")));
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("scan.jpg", "image/jpeg", "two")));
    // From /var/mobile/Saved this name would climb to /var/escape.txt. Just its last component may
    // be used, and the last two checks look in places where a climbing name could land.
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("../../escape.txt", "text/plain", "x")));
    // An empty name cannot be a file, so this one is expected as "Untitled".
    compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("", "text/plain", "nameless")));
    // A received attachment, as when a message is forwarded, takes the same path as the data
    // attachments.
    compose->list->addObject(objc::Value(received("report.pdf", "pdf bytes", true)));
    auto browser = objc::make<FakeBrowser>();
    objc::IMP imp = bl::composeDidSelectPathIMP();
    const objc::Value args[] = {objc::Value(browser), objc::Value("/var/mobile/Saved")};
    // The arguments follow the selector: the browser for "finder:" and the folder for
    // "didSelectPath:". The files are complete when the call returns, so the checks need no
    // draining.
    objc::callIMP(imp, compose.get(), objc::sel_registerName("finder:didSelectPath:"), args);
    EXPECT_EQ(browser->dismissed, 1);
    // names() sorts by byte value: the capital U comes before small letters, and the dot in
    // scan.jpg before the underscore in scan_1.jpg.
    EXPECT_EQ(names("/var/mobile/Saved"),
              (std::vector<std::string>{"Untitled", "escape.txt", "report.pdf", "scan.jpg", "scan_1.jpg"}));
    EXPECT_EQ(read("/var/mobile/Saved/scan.jpg"), "one");
    EXPECT_EQ(read("/var/mobile/Saved/scan_1.jpg"), "two");
    EXPECT_EQ(read("/var/mobile/Saved/report.pdf"), "pdf bytes");
    EXPECT_FALSE(std::filesystem::exists(root_ / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(real("/var/escape.txt")));
}

// A compose-side attachment that cannot be written whole leaves no file and
// shows the file-access alert; the others are still written.
TEST_F(SaveAttachmentsTest, ComposeSideFailuresLeaveNoFileAndShowAnAlert) {
    struct Case {
        const char* name;
        objc::Value failing;
        const char* failingFile;
        rlim_t sizeLimit;  // 0: none
    };
    const Case cases[] = {
        {"bytes missing", objc::Value(objc::make<NoBytesAttachment>()), "lost.txt", 0},
        {"write cut short",
         objc::Value(
             objc::make<host::MFDataAttachment>("big.bin", "application/octet-stream", std::string(64 * 1024, 'b'))),
         "big.bin", 1024},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(real("/var/mobile/Saved"));
        std::filesystem::create_directories(real("/var/mobile/Saved"));
        auto compose = objc::make<FakeCompose>();
        compose->list->addObject(c.failing);
        compose->list->addObject(objc::Value(objc::make<host::MFDataAttachment>("small.txt", "text/plain", "ok")));
        auto browser = objc::make<FakeBrowser>();
        const objc::Value args[] = {objc::Value(browser), objc::Value("/var/mobile/Saved")};
        AlertLog alerts;
        {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit) limit.emplace(c.sizeLimit);
            objc::callIMP(bl::composeDidSelectPathIMP(), compose.get(), objc::sel_registerName("finder:didSelectPath:"),
                          args);
        }
        EXPECT_EQ(names("/var/mobile/Saved"), std::vector<std::string>{"small.txt"}) << c.name;
        EXPECT_FALSE(std::filesystem::exists(real(std::string("/var/mobile/Saved/") + c.failingFile))) << c.name;
        EXPECT_EQ(read("/var/mobile/Saved/small.txt"), "ok") << c.name;
        EXPECT_EQ(alerts.titles.size(), 1u) << c.name;
    }
}

// A received attachment that the host has no file for is reported by the
// copy's alert, never skipped in silence; the next one is still saved.
TEST_F(SaveAttachmentsTest, AReceivedAttachmentWithoutAHostFileShowsTheCopyAlert) {
    struct Case {
        const char* name;
        std::string storePath;
    };
    const Case cases[] = {
        {"no path at all", ""},
        {"a path with no file", "/var/mobile/Mail/gone.pdf"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(real("/var/mobile/Saved"));
        std::filesystem::create_directories(real("/var/mobile/Saved"));
        // Claims to be on the device although no file backs it, so the save takes the path for
        // present files and has to find out by itself.
        auto missing = objc::make<host::MFAttachment>("gone.pdf", "application/pdf", "", c.storePath, true);
        // Making the attachment may have left a file at its store path, so it is removed here.
        // Where there is none, remove just returns false.
        std::filesystem::remove(real("/var/mobile/Mail/gone.pdf"));
        // The missing attachment comes before next.txt, which would be lost if the failure ended
        // the save.
        auto list = foundation::NSArray::create({objc::Value(missing), objc::Value(received("next.txt", "n", true))});
        AlertLog alerts;
        bl::saveMessageAttachments(list->items(), "/var/mobile/Saved");
        EXPECT_EQ(alerts.titles.size(), 1u) << c.name;
        EXPECT_EQ(names("/var/mobile/Saved"), std::vector<std::string>{"next.txt"}) << c.name;
    }
}

// The host may change its attachment array after the folder was chosen: the
// save works on the attachments of that moment, whenever its task runs.
TEST_F(SaveAttachmentsTest, AReceivedMessageSavesTheAttachmentsOfTheMomentTheFolderWasChosen) {
    auto viewer = objc::make<LiveViewer>();
    viewer->context->list->addObject(objc::Value(received("a.txt", "A", true)));
    viewer->context->list->addObject(objc::Value(received("b.txt", "B", true)));
    auto browser = objc::make<FakeBrowser>();
    const objc::Value args[] = {objc::Value(browser), objc::Value("/var/mobile/Saved")};

    // Every worker of the global queue busy, so that the save task waits.
    std::atomic<int> busy{0};
    std::atomic<bool> release{false};
    // The tasks capture busy and release by reference, so they must have ended before the test
    // returns; the drain below sees to that.
    for (int i = 0; i < 4; ++i)
        foundation::dispatchGlobalAsync([&] {
            ++busy;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    // A deadline, so that a queue with fewer workers fails the check below instead of hanging the
    // test.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (busy.load() < 4 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // With a worker still free, the save could run before the list is changed, and the test would
    // pass without proving anything.
    ASSERT_EQ(busy.load(), 4);

    objc::callIMP(bl::messageViewerDidSelectPathIMP(), viewer.get(), objc::sel_registerName("finder:didSelectPath:"),
                  args);
    // The browser is dismissed while the workers are still held, so closing it does not wait for
    // the save.
    EXPECT_EQ(browser->dismissed, 1);
    viewer->context->list->removeAllObjects();  // the host moves on
    // The list now holds c.txt alone. A save that read it late would write c.txt; one that kept
    // the same array without copying its entries would do so too.
    viewer->context->list->addObject(objc::Value(received("c.txt", "C", true)));
    release = true;
    // The save task gets a worker only after the release, so the folder is checked once the queue
    // has run dry.
    foundation::drainGlobalQueue();
    EXPECT_EQ(names("/var/mobile/Saved"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace

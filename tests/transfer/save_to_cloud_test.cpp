// Saving a received message's attachments into a cloud folder, from the long
// press on the transfer button to the one alert at the end, against the
// emulator's four services; and the device's folders, still there beside
// the cloud.
#include <filesystem>
#include <random>

#include "automation/automation.h"
#include "automation/finder_verbs.h"
#include "cloud/cloud_upload.h"
#include "cloudui/browser_fixture.h"
#include "finder/lf_finder_controller.h"
#include "foundation/notification_center.h"
#include "host/attachment.h"
#include "host/bundle_installer.h"
#include "host/device_paths.h"
#include "host/host_classes.h"
#include "objc/class_builder.h"
#include "transfer/save_attachments.h"
#include "transfer/save_destination.h"
#include "uikit/controllers/ui_view_controller.h"

namespace browsertest {
namespace {

namespace fs = std::filesystem;

// The message viewer as the hooks leave it: its attachments, the long
// press's action and the device browser's answer are Brimlet's own.
class ViewerContext : public objc::NSObject {
public:
    Ref<NSArray> list = NSArray::create();
    Ref<NSArray> attachments() const { return list; }
};
class Viewer : public uikit::UIViewController {
public:
    Ref<ViewerContext> context = objc::make<ViewerContext>();
    Ref<ViewerContext> messageViewingContext() const { return context; }
};
// A long press that has just begun on a view.
class Press : public objc::NSObject {
public:
    Ref<uikit::UIView> on;
    long state() const { return 1; }
    Value view() const { return Value(on); }
};

void registerViewer() {
    static const bool done = [] {
        objc::ClassBuilder<ViewerContext>("CloudSaveTestContext", "NSObject")
            .method<&ViewerContext::attachments>("attachments");
        objc::ClassBuilder<Viewer>("CloudSaveTestViewer", "UIViewController")
            .method<&Viewer::messageViewingContext>("messageViewingContext")
            .method("BL_handleSaveAttachmentsGesture:",
                    [](objc::Object* self, objc::SEL cmd, objc::Args a) {
                        return objc::callIMP(bl::handleSaveAttachmentsGestureIMP(), self, cmd, a);
                    })
            .method("finder:didSelectPath:", [](objc::Object* self, objc::SEL cmd, objc::Args a) {
                return objc::callIMP(bl::messageViewerDidSelectPathIMP(), self, cmd, a);
            });
        objc::ClassBuilder<Press>("CloudSaveTestPress", "NSObject")
            .method<&Press::state>("state")
            .method<&Press::view>("view");
        return true;
    }();
    (void)done;
}

std::string bytesOf(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen());
    return out;
}

const std::string kHeld = "the folder's own notes\n";

class SaveToCloud : public BrowserTest {
protected:
    static void SetUpTestSuite() {
        makeTree("brimlet-save-to-cloud");
        writeFile(treeRoot_ + "/Other/x.txt", "x");
        startCloud({});
    }
    void SetUp() override {
        BrowserTest::SetUp();
        host::setDeviceRoot(device.root());
        ASSERT_TRUE(host::installHostBundle().ok()) << "the host's words";
        static const bool registered = [] {
            host::registerHostClasses();
            return true;
        }();
        (void)registered;
        registerViewer();
        // Each test's folder as the user left it: one of the names taken.
        fs::remove_all(treeRoot_ + "/Inbox");
        writeFile(treeRoot_ + "/Inbox/notes.txt", kHeld);
        files = {{"notes.txt", "notes written in the message\n"},
                 {"scan.jpg", bytesOf(300 * 1024 + 7, 1)},
                 {"invoice.pdf", bytesOf(5 * 1024 * 1024 + 3, 2)}};
        for (auto& [name, bytes] : files)
            viewer->context->list->addObject(Value(objc::make<host::MFAttachment>(
                name, "application/octet-stream", bytes, "/var/mobile/Mail/" + name, true)));
        press->on = uikit::UIView::create({{0, 400}, {44, 44}});
    }
    void TearDown() override {
        for (const auto& upload : bl::runningUploads()) upload->cancel();
        for (const auto& token : observers)
            foundation::NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        BrowserTest::TearDown();
    }

    // The account signed in through the browser, which is then closed; the
    // message is on screen.
    void signedInTo(long service) {
        open();
        signIn(service);
        close();
        showMessage();
    }
    void showMessage() {
        window->setRootViewController(viewer);
        window->makeKeyAndVisible();
        viewer->view()->addSubview(press->on);
        settle();
    }
    void longPress() {
        objc::send(viewer, "BL_handleSaveAttachmentsGesture:", press);
        settle();
    }
    // Global tasks and what they post, until both are quiet.
    static void settleAll() {
        for (int i = 0; i < 4; ++i) {
            foundation::drainGlobalQueue();
            settle();
        }
    }
    // The long press, the account's sheet button, the folder, Save Here.
    void saveInto(long service, const std::string& folder) {
        longPress();
        ASSERT_TRUE(
            automation::tapSheetButton(std::string(bl::service[std::size_t(service)].name) + ": Robin Quill").ok());
        settle();
        auto* shown = dynamic_cast<BLCloudController*>(viewer->presentedViewController());
        ASSERT_NE(shown, nullptr) << "the cloud browser is shown";
        EXPECT_TRUE(shown->isChoosingFolder());
        ASSERT_TRUE(automation::tapRow(folder).ok());
        settle();
        ASSERT_TRUE(automation::tapBarItem("Save Here").ok());
        settleAll();
    }
    void onUploadEnd(std::function<void(bl::BLCloudUpload&)> what) {
        observers.push_back(foundation::NSNotificationCenter::defaultCenter()->addObserverForName(
            bl::BLCloudUploadDidFinishNotification, nullptr, [what](foundation::NSNotification* n) {
                if (auto* upload = dynamic_cast<bl::BLCloudUpload*>(n ? n->object() : nullptr)) what(*upload);
            }));
    }
    static std::vector<std::string> alertsShown(std::vector<std::string>* messages = nullptr) {
        std::vector<std::string> out;
        for (auto& a : uikit::UIAlertView::shownAlerts()) {
            out.push_back(a->title());
            if (messages) messages->push_back(a->message());
        }
        return out;
    }
    static std::vector<std::string> inbox() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(treeRoot_ + "/Inbox")) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string remote(const std::string& name) {
        return foundation::readWholeFile(treeRoot_ + "/Inbox/" + name).valueOr("<missing>");
    }

    std::vector<std::pair<std::string, std::string>> files;
    Ref<Viewer> viewer = objc::make<Viewer>();
    Ref<Press> press = objc::make<Press>();
    std::vector<Ref<objc::Object>> observers;
};

struct ServiceCase {
    long service;
    // Dropbox names a clash itself; the engine gives the others its own
    // free name.
    const char* freeName;
};

class SaveToCloudPerService : public SaveToCloud, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(SaveToCloudPerService, ThreeAttachmentsLandWithTheirBytesTheClashingOneUnderTheFreeName) {
    signedInTo(GetParam().service);
    longPress();
    auto sheets = uikit::UIActionSheet::shownSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->title(), "(3 attachments)");
    EXPECT_EQ(sheets[0]->buttonTitles(),
              (std::vector<std::string>{
                  bl::kOnThisDeviceTitle,
                  std::string(bl::service[std::size_t(GetParam().service)].name) + ": Robin Quill", "Cancel"}));
    sheets[0]->dismissWithClickedButtonIndexAnimated(sheets[0]->cancelButtonIndex(), false);
    settle();

    saveInto(GetParam().service, "Inbox");
    EXPECT_EQ(viewer->presentedViewController(), nullptr) << "the browser closes on Save Here";
    EXPECT_TRUE(bl::runningUploads().empty());
    std::vector<std::string> messages;
    EXPECT_EQ(alertsShown(&messages), std::vector<std::string>{"3 of 3 attachments saved"});
    EXPECT_EQ(messages, std::vector<std::string>{""});
    const std::string freeName = GetParam().freeName;
    EXPECT_EQ(inbox(), (std::vector<std::string>{"invoice.pdf", freeName, "notes.txt", "scan.jpg"}));
    EXPECT_EQ(remote("notes.txt"), kHeld) << "the folder's own file is untouched";
    EXPECT_EQ(remote(freeName), files[0].second);
    EXPECT_EQ(remote("scan.jpg"), files[1].second);
    EXPECT_EQ(remote("invoice.pdf"), files[2].second);
}

TEST_P(SaveToCloudPerService, AFailedUploadIsNamedWithItsReasonAndTheOthersAreSaved) {
    signedInTo(GetParam().service);
    // The service refuses everything while the second file goes up.
    onUploadEnd([](bl::BLCloudUpload& upload) {
        if (upload.wantedName() == "notes.txt") emu_->failNext(1000, 500);
        if (upload.wantedName() == "scan.jpg") emu_->clearFaults();
    });
    saveInto(GetParam().service, "Inbox");
    std::vector<std::string> messages;
    ASSERT_EQ(alertsShown(&messages), std::vector<std::string>{"2 of 3 attachments saved"}) << "told once, at the end";
    const std::string& summary = messages.back();
    EXPECT_EQ(summary.rfind("scan.jpg: ", 0), 0u) << summary;
    EXPECT_NE(summary.find("HTTP 500"), std::string::npos) << "and why: " << summary;
    EXPECT_EQ(summary.find('\n'), std::string::npos) << "one failure: " << summary;
    const std::string freeName = GetParam().freeName;
    EXPECT_EQ(inbox(), (std::vector<std::string>{"invoice.pdf", freeName, "notes.txt"}));
    EXPECT_EQ(remote(freeName), files[0].second);
    EXPECT_EQ(remote("invoice.pdf"), files[2].second);
}

INSTANTIATE_TEST_SUITE_P(Services, SaveToCloudPerService,
                         ::testing::Values(ServiceCase{0, "notes (1).txt"}, ServiceCase{1, "notes (2).txt"},
                                           ServiceCase{2, "notes (2).txt"}, ServiceCase{3, "notes (2).txt"}));

// Cancel on the progress sheet stops the running upload and the rest; the
// alert still tells what was saved.
TEST_F(SaveToCloud, CancelStopsTheRunningUploadAndTheRest) {
    signedInTo(3);
    emu_->setUploadThrottle(256 * 1024);
    onUploadEnd([](bl::BLCloudUpload& upload) {
        if (upload.wantedName() != "notes.txt") return;
        // The next upload has begun once this one's end is told.
        foundation::dispatchMainAsync([] { (void)automation::tapAlertButton("Cancel"); });
    });
    saveInto(3, "Inbox");
    emu_->setUploadThrottle(0);
    std::vector<std::string> messages;
    EXPECT_EQ(alertsShown(&messages), std::vector<std::string>{"1 of 3 attachments saved"});
    EXPECT_EQ(messages, std::vector<std::string>{"Cancelled."});
    EXPECT_EQ(inbox(), (std::vector<std::string>{"notes (2).txt", "notes.txt"}));
}

// Tokens refused halfway are renewed once and stored as the browser stores
// them: the file on disk holds the renewed ones.
TEST_F(SaveToCloud, TokensRenewedDuringTheSaveAreWrittenToTheConfiguration) {
    signedInTo(3);
    auto before = accountsOnDisk(3);
    ASSERT_TRUE(before && before->count() == 1);
    const std::string oldToken = before->objectAtIndex(0).as<NSDictionary>()->objectForKey("token").str();
    // Read while the save still runs, before the browser it holds is freed
    // and saves whatever it knows.
    std::string onDisk;
    onUploadEnd([&onDisk](bl::BLCloudUpload& upload) {
        if (upload.wantedName() == "notes.txt") emu_->expireTokens();
        auto now = accountsOnDisk(3);
        if (upload.wantedName() == "scan.jpg" && now && now->count() == 1)
            onDisk = now->objectAtIndex(0).as<NSDictionary>()->objectForKey("token").str();
    });
    saveInto(3, "Inbox");
    EXPECT_EQ(alertsShown(), std::vector<std::string>{"3 of 3 attachments saved"});
    EXPECT_FALSE(onDisk.empty());
    EXPECT_NE(onDisk, oldToken);
    EXPECT_EQ(remote("invoice.pdf"), files[2].second);
}

// The device's folders as before: straight away without an account, from
// the sheet's first button with one; the save is the device save.
TEST_F(SaveToCloud, TheDeviceFoldersStillTakeEveryAttachment) {
    for (bool withAccount : {false, true}) {
        SCOPED_TRACE(withAccount ? "with an account" : "without an account");
        if (withAccount) signedInTo(0);
        else showMessage();
        fs::remove_all(fs::path(device.root()) / "var/mobile/Documents/Saved");
        fs::create_directories(fs::path(device.root()) / "var/mobile/Documents/Saved");
        longPress();
        EXPECT_EQ(uikit::UIActionSheet::shownSheets().size(), withAccount ? 1u : 0u);
        if (withAccount) {
            ASSERT_TRUE(automation::tapSheetButton(bl::kOnThisDeviceTitle).ok());
            settle();
        }
        auto* browser = finder::LFFinderController::shownBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->prompt(), "(3 attachments)");
        EXPECT_EQ(browser->task(), finder::LFFinderController::Task::ChooseFolder);
        ASSERT_TRUE(automation::chooseFolder("/var/mobile/Documents/Saved").ok());
        settleAll();
        std::vector<std::string> saved;
        for (auto& e : fs::directory_iterator(fs::path(device.root()) / "var/mobile/Documents/Saved"))
            saved.push_back(e.path().filename());
        std::sort(saved.begin(), saved.end());
        EXPECT_EQ(saved, (std::vector<std::string>{"invoice.pdf", "notes.txt", "scan.jpg"}));
        EXPECT_EQ(
            foundation::readWholeFile(fs::path(device.root()) / "var/mobile/Documents/Saved/scan.jpg").valueOr(""),
            files[1].second);
        EXPECT_TRUE(alertsShown().empty());
        window->setRootViewController(nullptr);
        settle();
    }
}

}  // namespace
}  // namespace browsertest

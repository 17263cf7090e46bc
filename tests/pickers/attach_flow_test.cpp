// The pickers behind the compose screen's attach menu, with Brimlet installed
// in a launched host: what the user picks lands in the message body.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "compose/attach_control.h"
#include "foundation/device.h"
#include "foundation/run_loop.h"
#include "host/compose_view_controller.h"
#include "host/mail_application.h"
#include "support/hosted_app.h"
#include "automation/picker_verbs.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/pickers/ui_image_picker_controller.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/views/ui_window.h"

namespace fs = std::filesystem;

namespace {

using namespace uikit;

// The process id does not change during a run, so launch, SetUp and clean-up all arrive at the
// same folder, while parallel runs get their own.
fs::path flowRoot() { return fs::temp_directory_path() / ("brimlet-pickers-flow-" + std::to_string(::getpid())); }

class AttachFlow : public ::testing::Test {
protected:
    // Launches the host once for the process; the returned text is the error, empty on success.
    static void SetUpTestSuite() {
        static bool once = [] {
            EXPECT_EQ(testing_support::launchHostedApp(flowRoot().string()), "");
            return true;
        }();
        (void)once;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // The error_code overload reports through ec instead of throwing, so a folder that cannot
        // be removed does not fail the suite.
        fs::remove_all(flowRoot(), ec);
    }
    void SetUp() override {
        // The iPad test switches the screen idiom, which is global. Setting the phone here keeps
        // the tests independent of their order.
        Screen::configure(UIUserInterfaceIdiomPhone);
        foundation::Device::setRoot(flowRoot().string());
        host::MailApplication::shared().window()->makeKeyAndVisible();
        runLoop();
    }
    void TearDown() override {
        // compose_ is empty if the test stopped before openCompose. Otherwise whatever the compose
        // screen presents goes first and the inbox's own presentation, the compose screen, after
        // it, so the next test starts from a bare inbox.
        if (compose_) objc::send(compose_, "dismissViewControllerAnimated:completion:", false, nullptr);
        if (auto* inbox = host::MailApplication::shared().inbox())
            objc::send(inbox, "dismissViewControllerAnimated:completion:", false, nullptr);
        runLoop();
    }
    static void runLoop() { foundation::RunLoop::main().runUntilIdle(); }

    // The compose screen, without the first-use hint in the way.
    void openCompose() {
        runLoop();
        compose_ = host::MailApplication::shared().compose(false);
        runLoop();
        // A std::function held by name, because the lambda has to call itself to walk the view
        // tree. Children are visited before their parent, and only views that answer
        // "dismissAnimated:" are closed.
        std::function<void(UIView*)> closeBalloons = [&](UIView* v) {
            for (auto& s : v->subviews()) closeBalloons(s.get());
            if (objc::respondsTo(Value(v), "dismissAnimated:")) objc::send(v, "dismissAnimated:", false);
        };
        closeBalloons(host::MailApplication::shared().window());
        runLoop();
    }
    // As the user: the attach control, then the menu's button of that source.
    void choose(long tag) {
        // The way into the menu depends on the idiom: a bar button on an iPad, the title on a
        // phone. The tag then names the source, 1 for the library and 2 for the camera. A failed
        // ASSERT leaves only this helper, not the test that called it.
        if (isPad()) {
            {
                auto done = automation::tapBarItem("Add");
                ASSERT_TRUE(done) << foundation::errorText(done);
            }
        } else {
            tapTitle();
        }
        runLoop();
        {
            auto done = automation::tapButton(tag);
            ASSERT_TRUE(done) << foundation::errorText(done);
        }
        runLoop();
    }
    // A phone's attach control is the compose screen's title.
    void tapTitle() {
        objc::Value bar = objc::send(objc::send(compose_, "navigationController"), "navigationBar");
        // The title view is read from the bar's instance variable by name, so this step depends on
        // that name staying "_titleView".
        objc::Ivar iv = objc::class_getInstanceVariable(objc::objc_getClass("UINavigationBar"), "_titleView");
        auto* title = objc::object_getIvar(bar.object(), iv).as<UIView>();
        ASSERT_NE(title, nullptr);
        ASSERT_TRUE(automation::tapView(title));
    }
    std::string body() {
        // Reads the live document's markup through messages, so the checks see what the message
        // body holds at that moment.
        objc::Value document = compose_->bodyField()->document();
        return objc::send(objc::send(document, "body"), "innerHTML").str();
    }

    objc::Ref<host::ComposeViewController> compose_;
};

TEST_F(AttachFlow, LibraryItemsAndCameraShotsLandInTheBodyInTheOrderPicked) {
    openCompose();
    choose(1);
    ASSERT_NE(automation::shownLibraryScreen(), nullptr);
    {
        // Picked out of listing order on purpose. Attachments are numbered by arrival, with one
        // count for all kinds: item 3 becomes image1.JPG, item 4 video2.MOV, item 1 image3.JPG and
        // item 2 image4.PNG. The camera shots continue with photo5 and video6.
        auto done = automation::pickPhotos({3, 4, 1, 2});
        ASSERT_TRUE(done) << foundation::errorText(done);
    }
    runLoop();
    EXPECT_EQ(automation::shownLibraryScreen(), nullptr) << "the picker closes";

    choose(2);
    ASSERT_NE(automation::shownCameraScreen(), nullptr);
    ASSERT_TRUE(automation::takePhoto());
    runLoop();
    choose(2);
    ASSERT_TRUE(automation::takeVideo());
    runLoop();
    EXPECT_EQ(automation::shownCameraScreen(), nullptr);

    std::string html = body();
    const char* names[] = {"image1.JPG", "video2.MOV", "image3.JPG", "image4.PNG", "photo5.JPG", "video6.MOV"};
    // Each name must be found no earlier in the markup than the one before it, which turns a
    // search for six names into a check of their order.
    std::size_t last = 0;
    for (const char* n : names) {
        std::size_t at = html.find(std::string("name=\"") + n + "\"");
        ASSERT_NE(at, std::string::npos) << n << " in " << html;
        EXPECT_GE(at, last) << n;
        last = at;
    }
    EXPECT_NE(html.find("type=\"video/quicktime\""), std::string::npos) << html;
    EXPECT_NE(html.find("type=\"image/png\""), std::string::npos) << html;
}

TEST_F(AttachFlow, OnAnIPadTheLibraryPickerSitsInAPopoverAndClosesWithIt) {
    // Has to come before the compose screen opens, since both the screen and choose go by the
    // current idiom.
    Screen::configure(UIUserInterfaceIdiomPad);
    openCompose();
    choose(1);
    ASSERT_NE(automation::shownLibraryScreen(), nullptr);
    auto popovers = UIPopoverController::visiblePopovers();
    ASSERT_EQ(popovers.size(), 1u);
    Value picker = objc::send(popovers[0], "contentViewController");
    // The picker must name the very popover that shows it, so the two are compared by identity.
    EXPECT_EQ(objc::send(picker, "_popoverController").object(), popovers[0]);
    ASSERT_TRUE(automation::pickPhotos({2}));
    runLoop();
    EXPECT_TRUE(UIPopoverController::visiblePopovers().empty());
    // A new compose screen starts its numbering again at 1, and item 2 is a PNG, hence image1.PNG.
    EXPECT_NE(body().find("name=\"image1.PNG\""), std::string::npos) << body();
}

}  // namespace

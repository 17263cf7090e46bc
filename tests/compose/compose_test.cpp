// Brimlet installed in a launched host (phone, with the activity class): the
// attach control, the first-use hint, the source menu and insertion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "balloon/hint_balloon_view.h"
#include "compose/attach_control.h"
#include "foundation/collections.h"
#include "foundation/run_loop.h"
#include "host/attachment.h"
#include "host/compose_view_controller.h"
#include "host/document_activities.h"
#include "host/mail_application.h"
#include "objc/class_builder.h"
#include "support/hosted_app.h"
#include "transfer/insert_attachments.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/controllers/ui_view_controller.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/views/ui_window.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps two runs at the same time apart. Within one process the path stays the
// same, so a file written by one test is still there for the next; a test that depends on a file
// being absent has to remove it or use a name of its own.
fs::path deviceRoot() { return fs::temp_directory_path() / ("brimlet-compose-test-" + std::to_string(::getpid())); }

// A picker stand-in: carries the compose controller and records how it was closed.
class FakePicker : public objc::NSObject {
public:
    // Left empty unless a test sets it, which is how the orphan picker further down is made.
    objc::Value compose;
    int dismissed = 0;
    // Ignores the key, so whatever property the code under test asks for, it gets the compose
    // controller.
    objc::Value valueForProperty(const std::string&) const { return compose; }
    // An empty value means no popover, so closing has to go through
    // dismissViewControllerAnimated:completion:, where it is counted.
    objc::Value popoverController() const { return {}; }
    void dismissAnimated(bool, const objc::Value&) { ++dismissed; }
};

// Shares one launched host among the tests and gives each the helpers to open a compose screen,
// find balloons in the window and read the message body as HTML. The host, its window, its
// pasteboard and the files under deviceRoot() outlive a single test, so a test must close what it
// opened or measure against the state it found.
class ComposeTest : public ::testing::Test {
protected:
    // The function-local static makes registration and launch happen once per process, even if
    // gtest sets the suite up again, as it does with repeated runs. A failed launch is reported
    // through the non-empty text that launchHostedApp returns and is not tried again.
    static void SetUpTestSuite() {
        static bool once = [] {
            // Binds the C++ methods to the selectors by which the code under test reaches them. A
            // selector that doesn't match here would leave the fake without an answer to that
            // message.
            objc::ClassBuilder<FakePicker>("ComposeTestPicker", "NSObject")
                .method<&FakePicker::valueForProperty>("_valueForProperty:")
                .method<&FakePicker::popoverController>("_popoverController")
                .method<&FakePicker::dismissAnimated>("dismissViewControllerAnimated:completion:");
            EXPECT_EQ(testing_support::launchHostedApp(deviceRoot().string()), "");
            return true;
        }();
        (void)once;
    }
    // Closes from the top down: the message to the compose controller comes first because that
    // controller may itself be showing something, then the inbox is told to dismiss whatever it
    // still presents. compose_ may be empty, either because the test opened no compose screen or
    // because it reset the reference. The last run of the loop lets the closing finish before the
    // next test starts.
    void TearDown() override {
        if (compose_) objc::send(compose_, "dismissViewControllerAnimated:completion:", false, nullptr);
        auto* presenter = host::MailApplication::shared().inbox();
        if (presenter) objc::send(presenter, "dismissViewControllerAnimated:completion:", false, nullptr);
        foundation::RunLoop::main().runUntilIdle();
    }
    // Runs the loop before opening, so that work left from earlier steps can't mix with the new
    // screen, and again afterwards, so that the screen has appeared and its attach control and
    // hint are in place when the caller looks. A second call in one test replaces compose_, and
    // TearDown then addresses the newer screen.
    objc::Ref<host::ComposeViewController> openCompose() {
        foundation::RunLoop::main().runUntilIdle();
        compose_ = host::MailApplication::shared().compose(false);
        foundation::RunLoop::main().runUntilIdle();
        return compose_;
    }
    // Walks the whole view tree of the application's window, parents before children, and keeps
    // the views that are hint balloons. The hint and the source menu are both of this type, so
    // tests that count menus dismiss the hint first. The pointers do not own the views: call this
    // again after a dismissal instead of reusing an old result.
    static std::vector<bl::HintBalloonView*> balloons() {
        std::vector<bl::HintBalloonView*> out;
        std::function<void(uikit::UIView*)> walk = [&](uikit::UIView* v) {
            if (auto* b = dynamic_cast<bl::HintBalloonView*>(v)) out.push_back(b);
            for (auto& s : v->subviews()) walk(s.get());
        };
        walk(host::MailApplication::shared().window());
        return out;
    }
    // Reads the title view straight from the navigation bar's _titleView instance variable through
    // the runtime. This is the view that carries the attach control; callers check the result for
    // null before using it.
    static uikit::UIView* titleView(host::ComposeViewController* c) {
        objc::Value bar = objc::send(objc::send(c, "navigationController"), "navigationBar");
        objc::Ivar iv = objc::class_getInstanceVariable(objc::objc_getClass("UINavigationBar"), "_titleView");
        return objc::object_getIvar(bar.object(), iv).as<uikit::UIView>();
    }
    // Adds one for each recognizer that the attach control marked as its own, so recognizers put
    // there by others don't disturb the count.
    static int markedRecognizers(uikit::UIView* v) {
        int n = 0;
        for (auto& g : v->gestureRecognizers()) n += bl::isAttachControlRecognizer(g.get());
        return n;
    }
    // Returns the body as serialized HTML. The tests search it for pieces of text, so attribute
    // order, quoting and escaping in the output matter to them.
    static std::string bodyHTML(host::ComposeViewController* c) {
        objc::Value document = c->bodyField()->document();
        return objc::send(objc::send(document, "body"), "innerHTML").str();
    }
    // Picker records: a still with the bytes the library stored for it, a video.
    static objc::Ref<foundation::NSDictionary> storedStill(const char* ext, const char* bytes) {
        auto r = foundation::NSDictionary::create();
        r->setObjectForKey(objc::Value(foundation::NSData::create(bytes)), "_UIImagePickerControllerOriginalImageData");
        // The extension appears both in the name and in the query: "PNG" gives
        // asset.PNG?id=1&ext=PNG. The id is the same for every still, so the numbers in the
        // attachment names can't come from here.
        r->setObjectForKey(objc::sendClass("NSURL", "URLWithString:",
                                           std::string("assets-library://asset/asset.") + ext + "?id=1&ext=" + ext),
                           "UIImagePickerControllerReferenceURL");
        return r;
    }
    // Stores just the file URL and doesn't look at the file, so a test can describe a video that
    // isn't there.
    static objc::Value videoRecord(const char* path) {
        auto r = foundation::NSDictionary::create();
        r->setObjectForKey(objc::sendClass("NSURL", "fileURLWithPath:", path), "UIImagePickerControllerMediaURL");
        return objc::Value(r);
    }
    // The path must begin with a slash, which substr(1) removes: joining an absolute path with /
    // would discard deviceRoot() and write to the real file system. So /var/mobile/a.txt lands in
    // var/mobile/a.txt under the root. The stream is a temporary and closes at the end of its
    // statement, so the bytes are on disk when the function returns. An existing file is replaced.
    static void writeDeviceFile(const std::string& devicePath, const std::string& bytes) {
        fs::path p = deviceRoot() / devicePath.substr(1);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // Holds the latest compose screen so that TearDown can close it even when a test stops early
    // at a failed ASSERT.
    objc::Ref<host::ComposeViewController> compose_;
};

TEST_F(ComposeTest, OneAttachControlAndTheHintOnlyOnTheFirstAppearanceEver) {
    fs::path marker = deviceRoot() / std::string(bl::kFirstUseMarkerPath).substr(1);
    // Must come before openCompose(). Any earlier test that opened a compose screen may have left
    // the marker, and with it present the hint would not be shown. Removing a file that doesn't
    // exist is not an error.
    fs::remove(marker);
    auto c = openCompose();
    uikit::UIView* title = titleView(c.get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(markedRecognizers(title), 1);
    // The marker is written on the first appearance itself, without waiting for the user to
    // dismiss the hint.
    EXPECT_TRUE(fs::exists(marker));
    auto shown = balloons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->message(), "Tap to attach files.");
    EXPECT_EQ(shown[0]->targetView().get(), title);
    EXPECT_EQ(shown[0]->animation(), bl::HintBalloonAnimationPop);

    // Sends a second appearance to the same screen, as happens when something covering it is
    // closed. Setup has to be repeatable: neither the recognizer nor the balloon may be added
    // twice.
    objc::send(c, "viewDidAppear:", true);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(markedRecognizers(title), 1) << "no second control";
    EXPECT_EQ(balloons().size(), 1u) << "no second hint";

    // Rotation hides the hint after the host's own handling.
    int before = c->rotations();
    objc::send(c, "willRotateToInterfaceOrientation:duration:", 3, 0.3);
    // Exactly one more rotation shows that the host's own method still ran, and ran once, with the
    // added handling around it.
    EXPECT_EQ(c->rotations(), before + 1);
    EXPECT_TRUE(balloons().empty());
}

TEST_F(ComposeTest, TheMenuHasFourSourcesAndACounterWhenThereAreAttachments) {
    auto c = openCompose();
    // A hint still on screen would be counted as a menu below. balloons() returns a separate list,
    // so dismissing while looping over it is fine even as the views leave the tree.
    for (auto* b : balloons()) b->dismissAnimated(false);
    uikit::UIView* title = titleView(c.get());
    ASSERT_NE(title, nullptr);
    // The menu action is sent with the recognizer as its sender, the same argument a real tap
    // would give it.
    objc::Value tap;
    for (auto& g : title->gestureRecognizers())
        if (bl::isAttachControlRecognizer(g.get())) tap = objc::Value(g);

    objc::send(c, "BL_showAttachmentOptions:", tap);
    auto menus = balloons();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_TRUE(menus[0]->customView());
    EXPECT_EQ(menus[0]->customView()->frame().size, (objc::CGSize{188, 44}));
    EXPECT_EQ(menus[0]->customView()->subviews().size(), 4u);
    EXPECT_TRUE(menus[0]->disableTapToDismiss());
    // Closes the first menu so that the next one is again the single balloon in the window.
    menus[0]->dismissAnimated(false);

    c->addAttachment(objc::Value(objc::make<host::MFDataAttachment>("a.txt", "text/plain", "a")));
    c->addAttachment(objc::Value(objc::make<host::MFDataAttachment>("b.txt", "text/plain", "b")));
    objc::send(c, "BL_showAttachmentOptions:", tap);
    menus = balloons();
    ASSERT_EQ(menus.size(), 1u);
    // The height grows from 44 to 78: the counter starts at 48, leaving a gap of 4 below the
    // sources, and is 30 high, so it ends at 78. The width stays 188.
    EXPECT_EQ(menus[0]->customView()->frame().size, (objc::CGSize{188, 78}));
    auto* counter = menus[0]->customView()->viewWithTag(5);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->frame(), objc::CGRectMake(0, 48, 188, 30));
    std::string title5 = objc::send(counter, "titleForState:", 0).str();
    // Checks the parentheses and the number of attachments, here 2, and leaves the wording between
    // them free.
    EXPECT_EQ(title5.front(), '(');
    EXPECT_EQ(title5.back(), ')');
    EXPECT_NE(title5.find('2'), std::string::npos) << title5;

    // Choosing the camera closes the menu first and presents modally from the compose screen.
    objc::send(c, "BL_selectAttachmentOption:", objc::Value(menus[0]->customView()->viewWithTag(2)));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(balloons().empty());
}

TEST_F(ComposeTest, FilesBecomeAttachmentsInOrderWithTypesAndHTMLIsPasted) {
    writeDeviceFile("/var/mobile/Documents/picture.jpg", "jpegbytes");
    writeDeviceFile("/var/mobile/Documents/notes.txt", "hello");
    writeDeviceFile("/var/mobile/Documents/page.HTML", "<b>bold</b>");
    writeDeviceFile("/var/mobile/Documents/page.html", "<i>x</i>");
    writeDeviceFile("/var/mobile/Documents/blob.qqqzz", "?");
    auto c = openCompose();
    auto paths = foundation::NSArray::create(
        {objc::Value("/var/mobile/Documents/picture.jpg"), objc::Value("/var/mobile/Documents/missing.bin"),
         objc::Value("/var/mobile/Documents/notes.txt"), objc::Value("/var/mobile/Documents/page.HTML"),
         objc::Value("/var/mobile/Documents/page.html"), objc::Value("/var/mobile/Documents/blob.qqqzz")});
    // The first argument is where the finder would go; the selection is handled without one.
    objc::send(c, "finder:didSelectItemsAtPaths:", objc::Value(), paths);
    std::string html = bodyHTML(c.get());
    auto at = [&](const std::string& s) { return html.find(s); };
    EXPECT_NE(at("name=\"picture.jpg\""), std::string::npos) << html;
    EXPECT_NE(at("type=\"image/jpeg\""), std::string::npos) << html;
    EXPECT_NE(at("width=\"120px\""), std::string::npos) << html;
    EXPECT_NE(at("<div><b>bold</b></div>"), std::string::npos) << html;
    EXPECT_NE(at("type=\"text/html\""), std::string::npos) << html;
    // An extension with no known type falls back to application/octet-stream.
    EXPECT_NE(at("name=\"blob.qqqzz\" type=\"application/octet-stream\""), std::string::npos) << html;
    EXPECT_EQ(html.find("missing.bin"), std::string::npos);
    // Position in the body stands for order of insertion. The pasted page must keep its place
    // between the attachments around it, not be moved to the end.
    EXPECT_LT(at("picture.jpg"), at("notes.txt"));
    EXPECT_LT(at("notes.txt"), at("<div>"));
    EXPECT_LT(at("<div>"), at("page.html"));
    // Only images get a width.
    std::size_t notes = at("name=\"notes.txt\"");
    // Cuts the text off at the end of this one tag. Without that limit a width belonging to a
    // later tag would be found as well.
    std::size_t tagEnd = html.find('>', notes);
    EXPECT_EQ(html.substr(notes, tagEnd - notes).find("width"), std::string::npos);
}

// Stills and videos draw on one counter. Of the four records the second has no file and is skipped
// without using up a number, so the names run image1, image2, video3 and the counter ends at 3.
TEST_F(ComposeTest, PickerItemsAreNumberedPerComposeScreenWithoutGaps) {
    writeDeviceFile("/var/mobile/Media/video.MOV", "movie");
    auto c = openCompose();
    auto picker = objc::make<FakePicker>();
    picker->compose = objc::Value(c);
    auto still = [](const char* ext) { return objc::Value(storedStill(ext, "bytes")); };
    auto video = videoRecord;
    auto batch = foundation::NSArray::create(
        {still("JPG"), video("/var/mobile/Media/gone.MOV"), still("PNG"), video("/var/mobile/Media/video.MOV")});
    // The message goes to the class, not to an instance, so the compose screen can be learned from
    // the picker alone.
    objc::sendClass("BLResponder", "imagePickerController:didFinishPickingMultipleMediaWithInfo:", picker, batch);
    EXPECT_EQ(picker->dismissed, 1);
    std::string html = bodyHTML(c.get());
    EXPECT_NE(html.find("image1.JPG"), std::string::npos) << html;
    EXPECT_NE(html.find("image2.PNG"), std::string::npos) << html;
    EXPECT_NE(html.find("video3.MOV"), std::string::npos) << html;
    EXPECT_EQ(bl::itemCounter(c.get()), 3u);

    // A second compose screen starts again at 0, which shows that the count belongs to the screen
    // and not to the process.
    auto fresh = openCompose();
    EXPECT_EQ(bl::itemCounter(fresh.get()), 0u);

    // A picker without its compose controller does nothing at all.
    auto orphan = objc::make<FakePicker>();
    objc::sendClass("BLResponder", "imagePickerController:didFinishPickingMultipleMediaWithInfo:", orphan, batch);
    EXPECT_EQ(orphan->dismissed, 0);
}

// The camera's stills are always re-encoded as JPEG, even when bytes come
// with them; its videos are read from their file, and one that cannot be
// read shows an alert and takes no number.
TEST_F(ComposeTest, CameraStillsAreAlwaysJPEGAndItsVideosAreReadFromTheirFile) {
    // The content is 11 bytes long and the stored still bytes, "stored", are 6. The two size
    // checks at the end of the test rely on these lengths, so change them together.
    writeDeviceFile("/var/mobile/Media/Camera/clip.MOV", "movie bytes");
    auto c = openCompose();
    // Alerts are listed for the whole application. Answering the ones left from before makes each
    // count below start at zero.
    for (auto& earlier : uikit::UIAlertView::shownAlerts()) earlier->tapButtonAtIndex(0);
    auto picker = objc::make<FakePicker>();
    picker->compose = objc::Value(c);
    objc::Value image(uikit::UIImage::kitImageNamed("UITabBarDownloadsTemplate.png"));
    // Every still record needs this image, so the test stops here if the kit doesn't supply it.
    ASSERT_TRUE(image.isObject());
    // The stored bytes come with a PNG reference. A name ending in .JPG therefore shows that
    // neither the bytes nor their extension was taken over.
    auto still = [&](bool withStoredBytes) {
        auto r = withStoredBytes ? storedStill("PNG", "stored") : foundation::NSDictionary::create();
        r->setObjectForKey(image, "UIImagePickerControllerOriginalImage");
        return objc::Value(r);
    };
    auto video = videoRecord;
    // The cases run in this order against one compose screen, and the expected numbers depend on
    // it: the lost video follows number 3, and the still after it must be photo4, not photo5.
    struct Case {
        const char* name;
        objc::Value record;
        std::string expected;  // a part of the body, or empty when the item is skipped
    } cases[] = {
        {"still with stored bytes", still(true), "name=\"photo1.JPG\" type=\"image/jpeg\""},
        {"still alone", still(false), "name=\"photo2.JPG\" type=\"image/jpeg\""},
        {"video", video("/var/mobile/Media/Camera/clip.MOV"), "name=\"video3.MOV\""},
        {"video that is gone", video("/var/mobile/Media/Camera/gone.MOV"), ""},
        {"still after a lost video", still(true), "name=\"photo4.JPG\""},
    };
    for (const Case& k : cases) {
        objc::sendClass("BLResponder", "imagePickerController:didFinishPickingMediaWithInfo:", picker, k.record);
        foundation::RunLoop::main().runUntilIdle();
        auto shown = uikit::UIAlertView::shownAlerts();
        // Counted before the alerts are tapped away. Tapping them afterwards clears the list, so
        // an alert from one case isn't charged to the next.
        const std::size_t alerts = shown.size();
        for (auto& alert : shown) alert->tapButtonAtIndex(0);
        foundation::RunLoop::main().runUntilIdle();
        std::string html = bodyHTML(c.get());
        if (k.expected.empty()) {
            EXPECT_EQ(alerts, 1u) << k.name;
        } else {
            EXPECT_EQ(alerts, 0u) << k.name;
            EXPECT_NE(html.find(k.expected), std::string::npos) << k.name << "\n" << html;
        }
    }
    // Five records, one of them lost, leave the counter at 4.
    EXPECT_EQ(bl::itemCounter(c.get()), 4u);
    EXPECT_EQ(bodyHTML(c.get()).find("size=\"6\""), std::string::npos) << "the stored bytes were never used";
    EXPECT_NE(bodyHTML(c.get()).find("size=\"11\""), std::string::npos) << "the whole video";
}

TEST_F(ComposeTest, ASharedLinkIsOneAnchorWhoseTextIsTheLink) {
    auto c = openCompose();
    // The link goes in with a bare ampersand. In the body it must be escaped as &amp; both in the
    // href and in the visible text; comparing the whole anchor checks both at once.
    objc::send(c, "cloudController:didSelectLink:", objc::Value(), "https://example.test/s/abc?x=1&y=2");
    std::string html = bodyHTML(c.get());
    EXPECT_NE(
        html.find("<a href=\"https://example.test/s/abc?x=1&amp;y=2\">https://example.test/s/abc?x=1&amp;y=2</a>"),
        std::string::npos)
        << html;
}

}  // namespace

#include "compose/present_controller.h"

namespace {

TEST_F(ComposeTest, PresentationRetriesEveryTenthOfASecondUntilItTakes) {
    auto c = openCompose();
    // Clears the first-use hint, if it is up, before anything is presented from the title view.
    for (auto* b : balloons()) b->dismissAnimated(false);
    uikit::UIView* anchor = titleView(c.get());
    ASSERT_NE(anchor, nullptr);
    auto& loop = foundation::RunLoop::main();

    auto nothing = uikit::UIViewController::create();
    // With no anchor view there is nothing to present from. The request must be dropped, not
    // retried.
    bl::BLPresentController(nothing.get(), nullptr, objc::CGRect{});
    loop.runUntilIdle();
    EXPECT_TRUE(objc::send(nothing, "presentingViewController").isNil()) << "no anchor, nothing shown";

    auto first = uikit::UIViewController::create();
    auto second = uikit::UIViewController::create();
    // Both requests are made before the loop runs and share one presenter, which can show a single
    // controller at a time. The first takes it and the second keeps trying.
    bl::BLPresentController(first.get(), anchor, anchor->bounds());
    bl::BLPresentController(second.get(), anchor, anchor->bounds());
    // Runs for a fixed time because the second request stays pending. One second leaves room for
    // about ten retries at a tenth of a second each.
    loop.runFor(1.0);
    EXPECT_FALSE(objc::send(first, "presentingViewController").isNil());
    EXPECT_TRUE(objc::send(second, "presentingViewController").isNil()) << "the presenter is busy: it waits";

    objc::send(first, "dismissViewControllerAnimated:completion:", false, nullptr);
    // Half a second covers several retry intervals, so the second controller gets its turn once
    // the first is closed.
    loop.runFor(0.5);
    EXPECT_FALSE(objc::send(second, "presentingViewController").isNil()) << "a later retry took";
    objc::send(second, "dismissViewControllerAnimated:completion:", false, nullptr);
    loop.runUntilIdle();
}

// A presenter that leaves the window while its presentation waits will never
// present: the retries stop, the loop goes idle and the controller is let go.
TEST_F(ComposeTest, PresentationRetriesStopWhenThePresenterLeavesTheWindow) {
    auto c = openCompose();
    for (auto* b : balloons()) b->dismissAnimated(false);
    uikit::UIView* anchor = titleView(c.get());
    ASSERT_NE(anchor, nullptr);
    auto& loop = foundation::RunLoop::main();

    auto first = uikit::UIViewController::create();
    auto second = uikit::UIViewController::create();
    // A weak reference lets the test see when the controller is released without keeping it alive
    // itself.
    objc::WeakRef<uikit::UIViewController> weakSecond(second.get());
    bl::BLPresentController(first.get(), anchor, anchor->bounds());
    bl::BLPresentController(second.get(), anchor, anchor->bounds());
    // Gives up the test's own reference. From here on, what keeps the controller alive is the
    // presentation still waiting for its turn.
    second.reset();
    loop.runFor(1.0);
    ASSERT_FALSE(weakSecond.expired()) << "the waiting retry holds the controller";

    // Closing what the compose screen shows, then the screen itself, before
    // the next retry: its navigation controller, the presenter, leaves the
    // window.
    objc::send(compose_, "dismissViewControllerAnimated:completion:", false, nullptr);
    // The message is the same but now reaches the screen itself, since the first call already
    // closed what it was showing. The loop must not run between the two calls: a retry there would
    // find the presenter free and present the second controller.
    objc::send(compose_, "dismissViewControllerAnimated:completion:", false, nullptr);
    EXPECT_TRUE(objc::send(first, "presentingViewController").isNil());
    EXPECT_EQ(anchor->window(), nullptr);
    // Drops the fixture's reference, so TearDown skips this screen. The local c still keeps the
    // controller alive until the test ends.
    compose_.reset();
    // The result tells whether the loop went idle. A retry that kept rescheduling itself would
    // make it false.
    EXPECT_TRUE(loop.runUntilIdle(5)) << "retries go on after the presenter left the window";
    EXPECT_TRUE(weakSecond.expired()) << "the last retry lets the controller go";
}

}  // namespace

#include "finder/lf_finder_controller.h"
#include "host/message_view_controller.h"
#include "uikit/alerts/ui_activity.h"
#include "uikit/alerts/ui_alerts.h"

namespace {

TEST_F(ComposeTest, TheSaveActivityComesAfterTheHostsOwnAndFinishesBeforeTheBrowserAppears) {
    auto viewer = objc::make<host::MessageViewController>();
    auto doc = uikit::UIDocumentInteractionController::create(
        objc::sendClass("NSURL", "fileURLWithPath:", "/var/mobile/Documents/Report.pdf"));
    // With no document the host contributes nothing, so the list shows what is added on top of it.
    objc::Value alone = objc::send(viewer, "activitiesForDocumentInteractionController:", objc::Value());
    auto* aloneList = alone.as<foundation::NSArray>();
    ASSERT_NE(aloneList, nullptr);
    ASSERT_EQ(aloneList->count(), 1u) << "the host offers none: only the Save activity";
    EXPECT_EQ(objc::className(aloneList->objectAtIndex(0).object()), "BLSaveActivity");

    objc::Value offered = objc::send(viewer, "activitiesForDocumentInteractionController:", doc);
    auto* list = offered.as<foundation::NSArray>();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> titles;
    for (const objc::Value& a : list->items()) titles.push_back(objc::send(a, "activityTitle").str());
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "Print", "Save"})) << "the host's own first, then Save";
    objc::Value activity = list->items().back();
    EXPECT_EQ(objc::className(activity.object()), "BLSaveActivity");
    EXPECT_EQ(objc::send(activity, "activityType").str(), "com.quorvane.brimlet.save");
    EXPECT_EQ(objc::send(activity, "activityTitle").str(), "Save");
    EXPECT_TRUE(objc::send(activity, "activityImage").isObject());
    // The activity takes its document from the controller it was offered for, so an empty item
    // list must not rule it out.
    EXPECT_TRUE(objc::send(activity, "canPerformWithActivityItems:", foundation::NSArray::create()).toBool());

    bool finishedBeforeBrowser = false;
    auto* asActivity = activity.as<uikit::UIActivity>();
    ASSERT_NE(asActivity, nullptr);
    // Looks for the browser at the moment the activity finishes. The flag becomes true just when
    // completion was reported and no browser was up yet; if the handler isn't called it stays
    // false.
    asActivity->setFinishHandler([&](bool completed) {
        finishedBeforeBrowser = completed && finder::LFFinderController::shownBrowser() == nullptr;
    });
    objc::send(activity, "performActivity");
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(finishedBeforeBrowser);
    auto* browser = finder::LFFinderController::shownBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->sourcePath().str(), "/var/mobile/Documents/Report.pdf");
    // The shown browser is shared by the whole application, and another test expects to find none,
    // so it has to be closed here.
    objc::send(browser, "dismiss");
    foundation::RunLoop::main().runUntilIdle();
}

}  // namespace

namespace {

// The host's own activities work on the shared document: Copy puts its bytes
// on the pasteboard, Print queues it.
TEST_F(ComposeTest, TheHostsOwnActivitiesCopyAndPrintTheDocument) {
    writeDeviceFile("/var/mobile/Documents/Shared.txt", "shared bytes");
    auto viewer = objc::make<host::MessageViewController>();
    auto doc = uikit::UIDocumentInteractionController::create(
        objc::sendClass("NSURL", "fileURLWithPath:", "/var/mobile/Documents/Shared.txt"));
    objc::Value offered = objc::send(viewer, "activitiesForDocumentInteractionController:", doc);
    auto* list = offered.as<foundation::NSArray>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3u);
    // The print queue belongs to the host and may hold jobs from earlier, so the test measures
    // growth instead of an absolute size.
    const std::size_t printedBefore = host::printQueue().size();
    // Covers the first two of the three activities, the host's Copy and Print; the third is Save,
    // which opens the browser and has its own test.
    for (std::size_t i = 0; i < 2; ++i) {
        auto* activity = list->objectAtIndex(i).as<uikit::UIActivity>();
        ASSERT_NE(activity, nullptr);
        bool completed = false;
        activity->setFinishHandler([&](bool done) { completed = done; });
        EXPECT_TRUE(objc::send(activity, "canPerformWithActivityItems:", foundation::NSArray::create()).toBool());
        objc::send(activity, "performActivity");
        // Checked without running the loop, so both activities have to finish inside
        // performActivity.
        EXPECT_TRUE(completed) << i;
    }
    auto copied = host::pasteboardData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->bytes(), "shared bytes");
    ASSERT_EQ(host::printQueue().size(), printedBefore + 1);
    EXPECT_EQ(host::printQueue().back(), "/var/mobile/Documents/Shared.txt");
}

}  // namespace

namespace {

// Stands in for a long-press recognizer whose state the test sets by hand, so each phase of the
// gesture can be sent on its own. It answers just the two messages registered for it, state and
// view.
class FakeLongPress : public objc::NSObject {
public:
    long stateValue = 0;
    objc::Ref<uikit::UIView> target;
    long state() const { return stateValue; }
    objc::Value view() const { return objc::Value(target); }
};

TEST_F(ComposeTest, OnlyTheStartOfALongPressOpensTheBrowserAndAnEmptyMessageGetsNoPrompt) {
    // Registers the class once per process, so that running the test again does not define the
    // same name a second time.
    static bool registered = [] {
        objc::ClassBuilder<FakeLongPress>("ComposeTestLongPress", "NSObject")
            .method<&FakeLongPress::state>("state")
            .method<&FakeLongPress::view>("view");
        return true;
    }();
    (void)registered;
    auto viewer = host::MailApplication::shared().showMessage({}, false);
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(viewer);
    auto press = objc::make<FakeLongPress>();
    press->target = objc::Ref<uikit::UIView>(viewer->view());
    // In UIKit's numbering 2 is changed and 3 is ended. They are sent before the start, 1, so that
    // a browser opened by the start can't hide one opened by mistake.
    for (long state : {2L, 3L}) {
        press->stateValue = state;
        objc::send(viewer, "BL_handleSaveAttachmentsGesture:", press);
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(finder::LFFinderController::shownBrowser(), nullptr) << "state " << state;
    }
    // State 1, began, is the one that opens the browser. The message has no attachments, so it
    // opens directly, without a prompt.
    press->stateValue = 1;
    objc::send(viewer, "BL_handleSaveAttachmentsGesture:", press);
    foundation::RunLoop::main().runUntilIdle();
    auto* browser = finder::LFFinderController::shownBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->sourcePath().isNil()) << "no attachments: no source path, no delegate";
    objc::send(browser, "dismiss");
    foundation::RunLoop::main().runUntilIdle();
    // The message was shown on the inbox's navigation stack, which the dismissals in TearDown
    // don't unwind. Popping it gives the next test the inbox back on top.
    objc::send(host::MailApplication::shared().inbox(), "popViewControllerAnimated:", false);
    foundation::RunLoop::main().runUntilIdle();
}

}  // namespace

// The inbox as a user meets it: a row per received message, a tap opening
// the message as `open message N` does, and the screens turning on a phone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "automation/automation.h"
#include "foundation/run_loop.h"
#include "host/attachment.h"
#include "host/device_paths.h"
#include "host/host_classes.h"
#include "host/mail_application.h"
#include "objc/runtime.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/views/ui_window.h"

namespace {

namespace fs = std::filesystem;
using host::MailApplication;

// Shares one running application among the tests, so navigation, presentation and orientation
// carry over from one to the next unless they are reset.
class Inbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = (fs::temp_directory_path() / ("brimlet-inbox-test-" + std::to_string(::getpid()))).string();
        host::setDeviceRoot(root_);
        host::registerHostClasses();
        // Under the virtual clock, timed work such as transitions doesn't have to wait for real
        // time when the loop is run.
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        MailApplication::shared().start();
        MailApplication::shared().window()->makeKeyAndVisible();
    }
    static void TearDownTestSuite() {
        // The main run loop is shared by the whole process, so the real clock is put back for
        // suites that run later.
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Real);
        fs::remove_all(root_);
    }
    // Each test starts and ends at the inbox, upright.
    void SetUp() override { backToInbox(); }
    void TearDown() override { backToInbox(); }
    static void backToInbox() {
        auto* nav = MailApplication::shared().inbox();
        // A presented screen, such as compose, lies over the navigation stack, so it goes first
        // and the pop then reaches the root. The loop is drained before turning back to portrait,
        // so that no leftover transition overlaps the rotation.
        if (nav->presentedViewController()) nav->dismissViewControllerAnimatedCompletion(false);
        nav->popToRootViewControllerAnimated(false);
        foundation::RunLoop::main().runUntilIdle();
        uikit::UIApplication::sharedApplication()->rotateTo(uikit::UIInterfaceOrientationPortrait, 0);
    }
    static uikit::UITableView* inboxTable() {
        // Gives null when the top screen is something other than the mailbox, which lets a test
        // also use this to ask whether the inbox is showing.
        auto* mailbox = dynamic_cast<host::MailboxViewController*>(
            MailApplication::shared().inbox()->topViewController());
        return mailbox ? mailbox->tableView() : nullptr;
    }
    static std::vector<std::string> attachmentNames(host::MessageViewController* viewer) {
        std::vector<std::string> names;
        auto list = viewer->messageViewingContext()->attachments();
        for (const auto& a : list->items()) {
            auto* file = dynamic_cast<host::MFAttachment*>(a.object());
            // Name and stored path are joined so that one vector comparison covers both. An
            // attachment of another type becomes a question mark and fails the comparison instead
            // of being skipped.
            names.push_back(file ? file->fileName() + " at " + file->storePath() : "?");
        }
        return names;
    }
    static inline std::string root_;
};

TEST_F(Inbox, EachRowShowsAMessagesSenderSubjectDateAndFiles) {
    auto* table = inboxTable();
    ASSERT_NE(table, nullptr);
    // Cells and their label frames are read below, so the table has to be laid out first.
    table->layoutIfNeeded();
    const struct {
        const char* sender;
        const char* subject;
        const char* date;
        const char* files;
    } rows[] = {
        {"Ada Lindqvist", "Invoice and the signed scan", "Yesterday", "3 attachments"},
        {"Tomas Reed", "Lunch on Friday?", "Monday", ""},
    };
    ASSERT_EQ(table->numberOfRowsInSection(0), long(std::size(rows)));
    for (long row = 0; row < long(std::size(rows)); ++row) {
        auto path = uikit::NSIndexPath::create(row, 0);
        auto* cell = dynamic_cast<host::MailboxMessageCell*>(table->cellForRowAtIndexPath(path.get()));
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->textLabel()->text(), rows[row].sender);
        EXPECT_EQ(cell->detailTextLabel()->text(), rows[row].subject);
        EXPECT_EQ(cell->dateLabel()->text(), rows[row].date);
        // A message without attachments must show an empty label here, not a count of zero.
        EXPECT_EQ(cell->attachmentsLabel()->text(), rows[row].files);
        // The lines stack inside the row, the date beside the sender.
        const auto sender = cell->textLabel()->frame(), subject = cell->detailTextLabel()->frame();
        const auto date = cell->dateLabel()->frame(), files = cell->attachmentsLabel()->frame();
        // Edges may touch but not overlap: the sender ends at or before the point where the date
        // starts, and each line ends at or above the top of the next.
        EXPECT_LE(sender.maxX(), date.minX());
        EXPECT_LE(sender.maxY(), subject.minY());
        EXPECT_LE(subject.maxY(), files.minY());
        EXPECT_LE(files.maxY(), cell->bounds().size.height);
    }
}

TEST_F(Inbox, TappingTheFirstRowOpensMessageOneAsOpenMessageDoes) {
    // Messages are numbered from 1 while table rows count from 0, so message 1 is the row at index
    // 0, the invoice.
    auto byNumber = MailApplication::shared().openMessage(1, false);
    ASSERT_TRUE(byNumber);
    foundation::RunLoop::main().runUntilIdle();
    // The names are copied out while this viewer is on screen, to be compared with those of the
    // viewer that the tap opens.
    const auto expected = attachmentNames(byNumber.get());
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0], "invoice.pdf at /var/mobile/Library/Mail/Attachments/1/invoice.pdf");
    backToInbox();

    // The row is found by its subject text. An empty error text means that the tap succeeded.
    EXPECT_EQ(foundation::errorText(automation::tapRow("Invoice and the signed scan")), "");
    foundation::RunLoop::main().runUntilIdle();
    auto* viewer = dynamic_cast<host::MessageViewController*>(MailApplication::shared().inbox()->topViewController());
    ASSERT_NE(viewer, nullptr);
    // The tap has to build a viewer of its own. Without this check, a stale screen left on the
    // stack would pass the comparison of names.
    EXPECT_NE(viewer, byNumber.get());
    EXPECT_EQ(attachmentNames(viewer), expected);
    EXPECT_TRUE(viewer->isVisible());
}

TEST_F(Inbox, ANumberTheInboxDoesNotHoldOpensNothing) {
    // Tries both sides of the valid range. With two messages, 1 and 2 are valid, so 0 and 3 must
    // open nothing and leave the inbox on top.
    for (std::size_t n : {std::size_t{0}, host::inboxMessages().size() + 1})
        EXPECT_FALSE(MailApplication::shared().openMessage(n, false)) << n;
    EXPECT_NE(inboxTable(), nullptr);
}

// Each of the mail application's screens turns to landscape on a phone and
// back, never upside down; the screen's view takes the landscape shape.
TEST_F(Inbox, TheMailScreensTurnToLandscapeOnAPhone) {
    // The orientations expected below are those of a phone, so the test stops at once if the
    // device is set up as a pad.
    ASSERT_FALSE(uikit::isPad());
    const struct {
        // Each function brings its screen up when called, not when the table is built, so every
        // screen starts from a fresh inbox inside the loop.
        const char* name;
        std::function<uikit::UIViewController*()> show;
    } screens[] = {
        {"inbox", [] { return MailApplication::shared().inbox()->topViewController(); }},
        {"message",
         [] { return static_cast<uikit::UIViewController*>(MailApplication::shared().openMessage(2, false).get()); }},
        {"compose",
         [] { return static_cast<uikit::UIViewController*>(MailApplication::shared().compose(false).get()); }},
    };
    auto* app = uikit::UIApplication::sharedApplication();
    for (const auto& s : screens) {
        backToInbox();
        uikit::UIViewController* screen = s.show();
        ASSERT_NE(screen, nullptr) << s.name;
        foundation::RunLoop::main().runUntilIdle();
        // A refused orientation is reported by a false return. The screen is still in portrait
        // afterwards, so the landscape turn that follows is a real change.
        EXPECT_FALSE(app->rotateTo(uikit::UIInterfaceOrientationPortraitUpsideDown, 0)) << s.name;
        ASSERT_TRUE(app->rotateTo(uikit::UIInterfaceOrientationLandscapeLeft, 0)) << s.name;
        const auto landscape = screen->view()->bounds().size;
        EXPECT_GT(landscape.width, landscape.height) << s.name;
        // The screen's own bounds turn with the orientation, so equal widths mean that the view
        // fills the turned screen and didn't merely become wider than tall.
        EXPECT_EQ(landscape.width, uikit::Screen::bounds().size.width) << s.name;
        ASSERT_TRUE(app->rotateTo(uikit::UIInterfaceOrientationPortrait, 0)) << s.name;
        EXPECT_LT(screen->view()->bounds().size.width, screen->view()->bounds().size.height) << s.name;
    }
}

TEST_F(Inbox, TheComposeScreenHearsOfItsRotation) {
    auto compose = MailApplication::shared().compose(false);
    ASSERT_TRUE(compose);
    foundation::RunLoop::main().runUntilIdle();
    // Counted after the screen has settled, so the check covers this one rotation alone. Both a
    // missed and a doubled notification would fail it.
    const int before = compose->rotations();
    ASSERT_EQ(foundation::errorText(automation::rotate(uikit::UIInterfaceOrientationLandscapeRight)), "");
    EXPECT_EQ(compose->rotations(), before + 1);
    EXPECT_GT(compose->bodyField()->frame().size.width, compose->bodyField()->frame().size.height);
}

}  // namespace

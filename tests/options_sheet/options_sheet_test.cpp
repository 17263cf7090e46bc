// On a system without the activity class, Brimlet splices "Save" into every
// document's options sheet and shifts the indexes both ways. A process of its
// own: the host launches without the activity class.
#include <gtest/gtest.h>

#include <filesystem>

#include "finder/lf_finder_controller.h"
#include "foundation/run_loop.h"
#include "host/mail_application.h"
#include "support/hosted_app.h"
#include "transfer/save_activity.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/views/ui_window.h"

namespace fs = std::filesystem;

namespace {

class OptionsSheet : public ::testing::Test {
protected:
    // The host can be launched only once in this process, so the static guards it. An empty string
    // from the launch means success, and the process id in the folder name keeps parallel runs
    // apart.
    static void SetUpTestSuite() {
        static bool once = [] {
            fs::path root = fs::temp_directory_path() / ("brimlet-options-" + std::to_string(::getpid()));
            EXPECT_EQ(testing_support::launchHostedApp(root.string(), false), "");
            // These names become the host's own buttons, at its indexes 0 and 1; the tests below
            // depend on both the names and their order.
            uikit::UIDocumentInteractionController::setApplicationNames({"Open in Notes", "Print"});
            return true;
        }();
        (void)once;
    }
    // Shows the options sheet for a fixed document and drains the run loop, so that the sheet is
    // built when the caller looks at it. The caller has to hold the returned reference while it
    // uses the sheet.
    objc::Ref<uikit::UIDocumentInteractionController> present() {
        auto doc = uikit::UIDocumentInteractionController::create(
            objc::sendClass("NSURL", "fileURLWithPath:", "/var/mobile/Documents/Report.pdf"));
        uikit::UIView* anchor = host::MailApplication::shared().window();
        objc::send(doc, "presentOptionsMenuFromRect:inView:animated:", anchor->bounds(), anchor, false);
        foundation::RunLoop::main().runUntilIdle();
        return doc;
    }
};

TEST_F(OptionsSheet, SaveComesFirstAndEveryOtherButtonDoesWhatItDid) {
    EXPECT_EQ(objc::objc_getClass("BLSaveActivity"), nullptr);
    auto doc = present();
    ASSERT_NE(doc->optionsMenu(), nullptr);
    const auto& titles = doc->optionsMenu()->buttonTitles();
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Save");
    EXPECT_EQ(titles[1], "Open in Notes");
    EXPECT_EQ(titles[2], "Print");
    EXPECT_EQ(doc->optionsMenu()->buttonTitleAtIndex(doc->optionsMenu()->cancelButtonIndex()), "Cancel")
        << "the cancel index was raised with the splice";
    EXPECT_EQ(bl::optionsSheetState(), 0) << "idle once the sheet is built";

    uikit::UIDocumentInteractionController::clearChosenActions();
    // With "Save" at 0, "Print" has moved from 1 to 2. The tap on 2 must reach the host as 2 - 1 =
    // 1, or another action would be recorded.
    doc->optionsMenu()->tapButtonAtIndex(2);  // "Print"
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(uikit::UIDocumentInteractionController::chosenActions().empty());
    EXPECT_EQ(uikit::UIDocumentInteractionController::chosenActions().back(), "Print");
}

TEST_F(OptionsSheet, ChoosingSaveOpensTheBrowserOnTheDocument) {
    auto doc = present();
    // The record of chosen actions is shared by the process, so it is emptied before the tap to
    // make the check below mean something.
    uikit::UIDocumentInteractionController::clearChosenActions();
    doc->optionsMenu()->tapButtonAtIndex(0);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(uikit::UIDocumentInteractionController::chosenActions().empty()) << "the host never saw index 0";
    auto* browser = finder::LFFinderController::shownBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->sourcePath().str(), "/var/mobile/Documents/Report.pdf");
    // The shown browser is process-wide too, and the next test expects none.
    objc::send(browser, "dismiss");
    foundation::RunLoop::main().runUntilIdle();
}

TEST_F(OptionsSheet, OtherSheetsAreLeftAlone) {
    // The document's sheet stays up while the other one is made, so the test shows that the splice
    // ends with the building of the document's own sheet.
    auto doc = present();
    auto other = uikit::UIActionSheet::create("Other", objc::Value(), "Cancel", "", {"One", "Two"});
    EXPECT_EQ(other->buttonTitles().front(), "One") << "built while idle: no Save";
    // Index 0 of another sheet is that sheet's own first button, never Save.
    objc::send(doc, "actionSheet:didDismissWithButtonIndex:", other, 0);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(finder::LFFinderController::shownBrowser(), nullptr);
}

}  // namespace

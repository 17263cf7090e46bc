/*
 * Drives the file browser the way a user would, by tapping rows and bar items through automation,
 * and checks what its delegate, the alerts and the file system show afterwards. A typical test
 * lays out files on the temporary device, makes a browser, sets its prompt, source path or
 * delegate, and then presents it. Setters come before presentation, and settle() follows the taps
 * that navigate or close, because those finish on the run loop. The browser is exercised picking
 * files, choosing a folder and saving a copy, and one test calls the copy routine directly.
 */
#include <cerrno>
#include <thread>

#include "finder_fixture.h"
#include "automation/automation.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/tables/ui_table_view.h"

namespace finderui {
namespace {

namespace ua = automation;

TEST_F(BrowserTest, PickedFilesReachTheDelegateInTheOrderPicked) {
    put(docs + "/b.txt");
    put(docs + "/a.txt");
    put(docs + "/Sub/c.txt");
    put(docs + "/unwanted.txt");
    auto b = make();
    objc::send(b, "setPrompt:", "Choose File");
    objc::send(b, "setActionDelegate:", delegate);
    presentModally(b);
    ASSERT_TRUE(onScreen(b.get()));
    EXPECT_EQ(b->currentFolder(), docs);
    EXPECT_EQ(b->topList()->promptLabel()->text(), "Choose File");

    // The row order on screen is a.txt, b.txt, unwanted.txt, so tapping b.txt first and a.txt last
    // tells pick order from display order.
    ASSERT_TRUE(ua::tapRow("b.txt"));
    ASSERT_TRUE(ua::tapRow("unwanted.txt"));
    ASSERT_TRUE(ua::tapRow("Sub"));
    settle();
    ASSERT_EQ(b->currentFolder(), docs + "/Sub");
    // This pick is made one folder deeper and must survive going back. The selection therefore
    // belongs to the whole browser and not to the list on top.
    ASSERT_TRUE(ua::tapRow("c.txt"));
    ASSERT_TRUE(ua::tapBack());
    settle();
    ASSERT_TRUE(ua::tapRow("unwanted.txt"));  // a second tap takes it back
    ASSERT_TRUE(ua::tapRow("a.txt"));
    // Check marks are read after returning from Sub, so they also show that the rows of the first
    // list still match the selection.
    auto* cell = dynamic_cast<uikit::UITableViewCell*>(ua::findRow("a.txt"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->accessoryType(), uikit::UITableViewCellAccessoryCheckmark);
    EXPECT_EQ(dynamic_cast<uikit::UITableViewCell*>(ua::findRow("unwanted.txt"))->accessoryType(),
              uikit::UITableViewCellAccessoryNone);
    ASSERT_TRUE(ua::tapBarItem("Done"));
    settle();

    // One press of Done gives one report holding the whole list. The file that was tapped twice is
    // absent, and c.txt keeps its place between the two files from the start folder.
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0], (std::vector<std::string>{docs + "/b.txt", docs + "/Sub/c.txt", docs + "/a.txt"}));
    EXPECT_TRUE(delegate->chosen.empty());
    EXPECT_FALSE(onScreen(b.get()));
    // The recording delegate sends dismiss from inside its handler, so by now the root must have
    // let go of the browser.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(BrowserTest, ListsFoldersFirstInAFileManagersOrder) {
    // Creation order differs from the expected order on purpose: file10 is made before file1, and
    // the accented name before the plain one.
    for (const char* f : {"file10.txt", "File2.txt", "file1.txt", "b.txt", "Écrit.txt", "ecrit.txt"})
        put(docs + "/" + f);
    folder(docs + "/zeta");
    folder(docs + "/Alpha 10");
    folder(docs + "/alpha 9");
    auto b = make();
    presentModally(b);
    // Folders come first, then files, each group sorted without regard to case and with digit runs
    // compared by value: 9 is before 10, and file1, File2, file10 follow one another. The accented
    // name sorts beside its plain twin instead of after z.
    EXPECT_EQ(rowNames(b.get()), (std::vector<std::string>{"alpha 9", "Alpha 10", "zeta", "b.txt", "ecrit.txt",
                                                           "Écrit.txt", "file1.txt", "File2.txt", "file10.txt"}));
    auto* folderRow = dynamic_cast<uikit::UITableViewCell*>(ua::findRow("zeta"));
    auto* fileRow = dynamic_cast<uikit::UITableViewCell*>(ua::findRow("b.txt"));
    ASSERT_TRUE(folderRow && fileRow);
    EXPECT_EQ(folderRow->accessoryType(), uikit::UITableViewCellAccessoryDisclosureIndicator);
    EXPECT_EQ(fileRow->accessoryType(), uikit::UITableViewCellAccessoryNone);
    // The detail line starts with a 16-character date, which depends on the clock and is skipped.
    // After it come two spaces and the size; put() writes the single byte "x" by default, hence "1
    // byte".
    EXPECT_EQ(fileRow->detailTextLabel()->text().substr(16), "  1 byte");
    // The folders above the start folder are one tap back each.
    ASSERT_TRUE(ua::tapBack());
    settle();
    EXPECT_EQ(b->currentFolder(), "/var/mobile");
    // The device starts unpopulated, so the only entry here is the folder that put() and folder()
    // created on the way to their files.
    EXPECT_EQ(rowNames(b.get()), (std::vector<std::string>{"Documents"}));
}

TEST_F(BrowserTest, DoneWaitsForAPickAndCancelReportsNothing) {
    put(docs + "/a.txt");
    auto b = make();
    objc::send(b, "setActionDelegate:", delegate);
    presentModally(b);
    // Confirming is impossible while nothing is picked, so the delegate need not expect an empty
    // list from an untouched browser.
    EXPECT_FALSE(b->confirmItem()->isEnabled());
    ASSERT_TRUE(ua::tapRow("a.txt"));
    EXPECT_TRUE(b->confirmItem()->isEnabled());
    // A file is still picked at this moment. Cancel must drop it and close without calling either
    // delegate method.
    ASSERT_TRUE(ua::tapBarItem("Cancel"));
    settle();
    EXPECT_FALSE(onScreen(b.get()));
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_TRUE(delegate->chosen.empty());
}

TEST_F(BrowserTest, FolderModeListsFoldersOnlyAndReportsTheChosenOne) {
    put(docs + "/note.txt");
    put(docs + "/Inbox/old.pdf");
    folder(docs + "/Inbox/2024");
    auto b = make();
    objc::send(b, "setPrompt:", "(3 Attachments)");
    objc::send(b, "setSourcePath:", "");
    objc::send(b, "setActionDelegate:", delegate);
    presentModally(b);
    // note.txt lies in the same folder but is left out, because only folders can be chosen after
    // setSourcePath: in this mode.
    EXPECT_EQ(rowNames(b.get()), (std::vector<std::string>{"Inbox"}));
    EXPECT_EQ(b->topList()->promptLabel()->text(), "(3 Attachments)");
    ASSERT_TRUE(ua::tapRow("Inbox"));
    settle();
    EXPECT_EQ(rowNames(b.get()), (std::vector<std::string>{"2024"}));
    // Choose reports the folder that is open, not a highlighted row: Inbox was entered, so Inbox
    // is the answer although 2024 is listed in it.
    ASSERT_TRUE(ua::tapBarItem("Choose"));
    settle();
    EXPECT_EQ(delegate->chosen, (std::vector<std::string>{docs + "/Inbox"}));
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_FALSE(onScreen(b.get()));
}

// With no delegate there is nobody to report to or to send dismiss, so the browser has to close
// itself on Choose, and must not raise an alert.
TEST_F(BrowserTest, FolderModeWithoutDelegateOnlyBrowses) {
    folder(docs + "/Inbox");
    auto b = make();
    objc::send(b, "setSourcePath:", "");
    presentModally(b);
    ASSERT_TRUE(ua::tapRow("Inbox"));
    settle();
    ASSERT_TRUE(ua::tapBarItem("Choose"));
    settle();
    EXPECT_FALSE(onScreen(b.get()));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(BrowserTest, SaveModePutsTheFileIntoTheChosenFolderWithoutOverwriting) {
    const std::string source = "/var/mobile/Library/Mail/report.pdf";
    put(source, "new report");
    folder(docs + "/Reports");
    // Two saves of the same source into the same folder: the first finds the name free, the second
    // finds report.pdf taken and moves on to report_1.pdf.
    for (const char* expected : {"report.pdf", "report_1.pdf"}) {
        // No delegate is set here. The browser makes the copy itself, closes, and leaves the
        // resulting device path in savedPath().
        auto b = make(1);
        objc::send(b, "setSourcePath:", source);
        presentModally(b);
        EXPECT_EQ(rowNames(b.get()), (std::vector<std::string>{"Reports"}));  // files are not offered
        ASSERT_TRUE(ua::tapRow("Reports"));
        settle();
        ASSERT_TRUE(ua::tapBarItem("Choose"));
        settle();
        EXPECT_EQ(b->savedPath(), docs + "/Reports/" + expected);
        EXPECT_FALSE(onScreen(b.get()));
        // The first copy is changed before the second save: it must survive it.
        put(docs + "/Reports/report.pdf", "edited by the user");
    }
    EXPECT_EQ(contents(docs + "/Reports/report.pdf"), "edited by the user");
    EXPECT_EQ(contents(docs + "/Reports/report_1.pdf"), "new report");
    EXPECT_EQ(contents(source), "new report");
    EXPECT_TRUE(alerts.empty());
}

// The source was never created, so the copy fails. Exactly one alert appears, and the browser
// stays open with Choose enabled so that the user can try again; no empty target file may be left
// behind.
TEST_F(BrowserTest, SaveModeFailureShowsTheErrorAndKeepsTheBrowser) {
    auto b = make(1);
    objc::send(b, "setSourcePath:", "/var/mobile/Library/Mail/gone.pdf");
    presentModally(b);
    ASSERT_TRUE(ua::tapBarItem("Choose"));
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(onScreen(b.get()));
    EXPECT_TRUE(b->confirmItem()->isEnabled());
    EXPECT_FALSE(exists(docs + "/gone.pdf"));
}

// One naming case: the files already in the destination, the name being copied, and the name the
// copy must get.
struct FreeNameCase {
    std::vector<std::string> present;
    std::string source;
    std::string expected;
};

// The number goes before the last extension, so archive.tar.gz becomes archive.tar_1.gz. A leading
// dot does not start an extension, so .profile becomes .profile_1. The lowest gap is used: with
// scan, scan_1 and scan_3 present, the copy is scan_2.
TEST_F(BrowserTest, CopiesUnderTheFirstFreeName) {
    const FreeNameCase cases[] = {
        {{}, "report.pdf", "report.pdf"},         {{"report.pdf", "report_1.pdf"}, "report.pdf", "report_2.pdf"},
        {{"README"}, "README", "README_1"},       {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar_1.gz"},
        {{".profile"}, ".profile", ".profile_1"}, {{"scan.jpg", "scan_1.jpg", "scan_3.jpg"}, "scan.jpg", "scan_2.jpg"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own destination, Out0, Out1 and so on, so that names left by one case
        // cannot occupy those of the next.
        std::string dest = "/var/mobile/Out" + std::to_string(n++);
        folder(dest);
        for (auto& p : c.present) put(dest + "/" + p, "old");
        std::string src = "/var/mobile/In/" + c.source;
        put(src, "new");
        auto placed = finder::copyUnderFreeName(src, dest);
        ASSERT_TRUE(placed) << c.source << ": " << placed.error().message();
        EXPECT_EQ(*placed, dest + "/" + c.expected) << c.source;
        // Files that were there first must keep their old bytes; a copy that replaced one would
        // show "new" here.
        for (auto& p : c.present) EXPECT_EQ(contents(dest + "/" + p), "old") << p;
    }
    // Out0 exists since the first case, so the only thing missing is the source, and the error has
    // to name that path.
    auto missing = finder::copyUnderFreeName("/var/mobile/In/missing", "/var/mobile/Out0");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().message(), "/var/mobile/In/missing: No such file or directory");
}

TEST_F(BrowserTest, DismissClosesAModalPresentation) {
    auto b = make();
    presentModally(b);
    ASSERT_EQ(b->presentingViewController(), root.get());
    objc::send(b, "dismiss");
    settle();
    EXPECT_EQ(b->presentingViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(onScreen(b.get()));
}

TEST_F(BrowserTest, DismissDuringThePresentationClosesOnceItEnded) {
    auto b = make();
    // Sent directly instead of through presentModally(), which would settle and let the animation
    // finish before dismiss arrives.
    objc::send(root, "presentViewController:animated:completion:", b, true, Value());
    objc::send(b, "dismiss");  // still moving in
    // Runs the presentation to its end and then the dismissal that was waiting for it. A request
    // dropped during the animation would leave the browser on screen.
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(onScreen(b.get()));
}

TEST_F(BrowserTest, DismissClosesAPopover) {
    // The screen must become a tablet's before the window adopts its size. TearDown() puts the
    // phone back for the next test.
    uikit::Screen::configure(uikit::UIUserInterfaceIdiomPad);
    window->adoptScreenSize();
    folder(docs + "/Inbox");
    auto b = make();
    objc::send(b, "setSourcePath:", "");
    objc::send(b, "setActionDelegate:", delegate);
    auto popover = presentInPopover(b);
    ASSERT_TRUE(popover->isPopoverVisible());
    ASSERT_TRUE(onScreen(b.get()));
    ASSERT_TRUE(ua::tapBarItem("Choose"));  // the delegate dismisses
    settle();
    // No folder was entered, so the start folder itself is the one reported.
    EXPECT_EQ(delegate->chosen, (std::vector<std::string>{docs}));
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(onScreen(b.get()));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(BrowserTest, DelegateIsToldOnTheMainThreadWhoeverPressedDone) {
    put(docs + "/a.txt");
    auto b = make();
    objc::send(b, "setActionDelegate:", delegate);
    presentModally(b);
    ASSERT_TRUE(ua::tapRow("a.txt"));
    // The reference keeps the bar item alive for the thread, whose lambda holds its own copy.
    Ref<uikit::UIBarButtonItem> done(b->confirmItem());
    std::thread other([done] { done->sendAction(); });
    // Joining before the loop runs means the delegate's record is never touched by two threads at
    // once. A report handed over on the wrong thread would already be recorded and would clear
    // allOnMainThread.
    other.join();
    foundation::RunLoop::main().runUntil([&] { return !delegate->picked.empty(); });
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_TRUE(delegate->allOnMainThread);
}

}  // namespace
}  // namespace finderui

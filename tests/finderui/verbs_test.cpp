/*
 * Runs automation scripts against a browser on screen and checks both their effect and their error
 * text. The script verbs go through the same browser as a user's taps, so results are read from
 * the recording delegate, the device's files and the text a script prints. Verbs that pick or
 * choose need a presented browser of the matching kind, while printing a folder needs none. The
 * last test walks through the refusals, which must name the trouble and leave the browser as it
 * was.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "finder_fixture.h"
#include "automation/script.h"

namespace finderui {
namespace {

using automation::Script;

class VerbsTest : public BrowserTest {
protected:
    // Runs a script; the error output, empty when every line worked.
    std::string run(const std::string& text) {
        // Each call uses a fresh Script, so nothing carries over from one run to the next. printed
        // holds the output of the latest run only.
        std::ostringstream out, err;
        Script().runText(text, out, err);
        printed = out.str();
        return err.str();
    }
    std::string printed;
};

TEST_F(VerbsTest, PickFilesNavigatesSelectsAndConfirms) {
    // The three files lie in three folders, one of them outside the start folder, so the verb has
    // to go down, back up to /var/mobile and down again while keeping earlier picks.
    put(docs + "/b.txt");
    put(docs + "/My Folder/c d.txt");
    put("/var/mobile/Media/DCIM/IMG_1.JPG");
    auto b = make();
    objc::send(b, "setActionDelegate:", delegate);
    presentModally(b);
    // The quotes keep a path with spaces in one piece. The report must follow the order of the
    // arguments.
    EXPECT_EQ(run("pick files \"/var/mobile/Documents/My Folder/c d.txt\" /var/mobile/Media/DCIM/IMG_1.JPG "
                  "/var/mobile/Documents/b.txt\n"),
              "");
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0], (std::vector<std::string>{docs + "/My Folder/c d.txt",
                                                             "/var/mobile/Media/DCIM/IMG_1.JPG", docs + "/b.txt"}));
    EXPECT_FALSE(onScreen(b.get()));
}

TEST_F(VerbsTest, ChooseFolderInFolderAndSaveModes) {
    folder(docs + "/Inbox/2024");
    folder("/var/mobile/Library/Saved");
    auto b = make();
    objc::send(b, "setSourcePath:", "");
    objc::send(b, "setActionDelegate:", delegate);
    presentModally(b);
    // The slash at the end is accepted, and the reported path comes without it.
    EXPECT_EQ(run("choose folder /var/mobile/Documents/Inbox/2024/\n"), "");
    EXPECT_EQ(delegate->chosen, (std::vector<std::string>{docs + "/Inbox/2024"}));

    // The target already holds a scan.jpg with other bytes, so the saved copy has to become
    // scan_1.jpg and leave the older one alone.
    put("/var/mobile/Library/Mail/scan.jpg", "scan");
    put("/var/mobile/Library/Saved/scan.jpg", "older scan");
    auto save = make(1);
    objc::send(save, "setSourcePath:", "/var/mobile/Library/Mail/scan.jpg");
    presentModally(save);
    // Both lines run in one script, so the copy must be finished when choose returns, or the
    // listing would miss it.
    EXPECT_EQ(run("choose folder /var/mobile/Library/Saved\nprint files /var/mobile/Library/Saved\n"), "");
    EXPECT_EQ(contents("/var/mobile/Library/Saved/scan_1.jpg"), "scan");
    EXPECT_EQ(contents("/var/mobile/Library/Saved/scan.jpg"), "older scan");
    // Columns are name, size in bytes and link count: "older scan" has 10 bytes and "scan" has 4.
    EXPECT_EQ(printed, "scan.jpg\t10\t1\nscan_1.jpg\t4\t1\n");
    EXPECT_FALSE(onScreen(save.get()));
}

TEST_F(VerbsTest, PrintFilesGivesSizesAndLinkCounts) {
    put(docs + "/b.txt", "12345");
    put(docs + "/a.txt", "");
    folder(docs + "/Zed");
    // The host's link() needs real paths. After it b.txt and B-link.txt are two names of one file,
    // so both lines show 5 bytes and a link count of 2.
    ASSERT_EQ(::link(real(docs + "/b.txt").c_str(), real(docs + "/B-link.txt").c_str()), 0);
    // The expect line makes the script check its own printed text; a mismatch would show up as
    // error output.
    EXPECT_EQ(run("print files /var/mobile/Documents\nexpect \"a.txt\t0\t1\"\n"), "");
    // A folder's size and link count depend on the host's file system, so they are asked for
    // instead of written down.
    struct stat st {};
    ASSERT_EQ(::stat(real(docs + "/Zed").c_str(), &st), 0);
    const std::string zed = "Zed\t" + std::to_string(st.st_size) + "\t" + std::to_string(st.st_nlink) + "\n";
    // Names are in byte order here, capitals before small letters and folders mixed with files,
    // unlike the order in the browser.
    EXPECT_EQ(printed, "B-link.txt\t5\t2\n" + zed + "a.txt\t0\t1\nb.txt\t5\t2\n");
}

struct Failure {
    const char* script;
    const char* error;  // a part of the error text
};

TEST_F(VerbsTest, ClearErrors) {
    put(docs + "/a.txt");
    folder(docs + "/Sub");
    // Run before a browser is presented. Picking and choosing fail for that reason, whereas print
    // files gets as far as its own path checks.
    const Failure withoutBrowser[] = {
        {"pick files /var/mobile/Documents/a.txt", "line 1: no file browser on screen"},
        {"choose folder /var/mobile/Documents", "line 1: no file browser on screen"},
        {"print files /var/mobile/Nowhere", "line 1: cannot list /var/mobile/Nowhere: "},
        {"print files relative/path", "not an absolute folder path"},
        {"choose folder", "missing folder path"},
    };
    for (auto& f : withoutBrowser) EXPECT_NE(run(f.script).find(f.error), std::string::npos) << f.script;

    auto b = make();
    objc::send(b, "setActionDelegate:", delegate);
    presentModally(b);
    // The browser now shows the Documents folder in its file-picking form. These scripts fail on a
    // missing file, on a folder given as a file, on a missing step along the way, on a path
    // containing "..", or on a verb of the wrong kind.
    const Failure picking[] = {
        {"pick files /var/mobile/Documents/missing.txt", "\"missing.txt\" is not in /var/mobile/Documents"},
        {"pick files /var/mobile/Documents/Sub", "/var/mobile/Documents/Sub is a folder"},
        {"pick files /var/mobile/Nowhere/x.txt", "no folder \"Nowhere\" in /var/mobile"},
        {"pick files /var/mobile/../etc/passwd", "not an absolute file path"},
        {"pick files", "missing file paths"},
        {"choose folder /var/mobile/Documents", "picks files, not a folder"},
    };
    // The script after the arrow runs a second time only when the check fails, because the message
    // is built only then.
    for (auto& f : picking)
        EXPECT_NE(run(f.script).find(f.error), std::string::npos) << f.script << " -> " << run(f.script);
    // A refused script must neither report anything nor close the browser.
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_TRUE(onScreen(b.get()));
    // The first browser has to be gone before the same root presents another one.
    objc::send(b, "dismiss");
    settle();

    auto chooser = make();
    objc::send(chooser, "setSourcePath:", "");
    presentModally(chooser);
    EXPECT_NE(run("pick files /var/mobile/Documents/a.txt").find("chooses a folder, not files"), std::string::npos);
    // a.txt does exist, but as a file, so it does not count as a step to a folder.
    EXPECT_NE(run("choose folder /var/mobile/Documents/a.txt").find("no folder \"a.txt\" in /var/mobile/Documents"),
              std::string::npos);
}

}  // namespace
}  // namespace finderui

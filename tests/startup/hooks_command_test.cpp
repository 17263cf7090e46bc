// Each launch is a fresh process: the library's initialiser runs once per
// process, so each system branch and each missing class gets its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/subprocess.h"

namespace {

using testing_support::runProgram;

// What one printed row must say besides its number. The kind is "added" for a method the class did
// not have and "replaced" for one whose original is kept.
struct Row {
    std::string cls, selector, kind;
};

// Keyed by the row number that the command prints. Rows 9 to 14 serve systems with the activity
// class and rows 15 to 20 those without it, so the two groups do not appear in one run; the
// remaining rows are common to both.
const std::map<int, Row> kRows = {
    {1, {"ComposeViewController", "cloudController:didSelectItemsAtPaths:", "added"}},
    {2, {"ComposeViewController", "cloudController:didSelectLink:", "added"}},
    {3, {"ComposeViewController", "BL_showAttachmentOptions:", "added"}},
    {4, {"ComposeViewController", "BL_selectAttachmentOption:", "added"}},
    {5, {"ComposeViewController", "finder:didSelectItemsAtPaths:", "added"}},
    {6, {"ComposeViewController", "finder:didSelectPath:", "added"}},
    {7, {"ComposeViewController", "willRotateToInterfaceOrientation:duration:", "replaced"}},
    {8, {"ComposeViewController", "viewDidAppear:", "replaced"}},
    {9, {"MessageViewController", "activitiesForDocumentInteractionController:", "replaced"}},
    {10, {"BLSaveActivity", "activityType", "added"}},
    {11, {"BLSaveActivity", "activityTitle", "added"}},
    {12, {"BLSaveActivity", "activityImage", "added"}},
    {13, {"BLSaveActivity", "canPerformWithActivityItems:", "added"}},
    {14, {"BLSaveActivity", "performActivity", "added"}},
    {15, {"UIActionSheet", "addButtonWithTitle:", "replaced"}},
    {16, {"UIActionSheet", "setCancelButtonIndex:", "replaced"}},
    {17, {"UIActionSheet", "setDestructiveButtonIndex:", "replaced"}},
    {18, {"UIDocumentInteractionController", "actionSheet:clickedButtonAtIndex:", "replaced"}},
    {19, {"UIDocumentInteractionController", "actionSheet:didDismissWithButtonIndex:", "replaced"}},
    {20, {"UIDocumentInteractionController", "presentOptionsMenuFromRect:inView:animated:", "replaced"}},
    {21, {"MessageViewController", "_setupTransferButtonAnimated:", "replaced"}},
    {22, {"MessageViewController", "BL_handleSaveAttachmentsGesture:", "added"}},
    {23, {"MessageViewController", "finder:didSelectPath:", "added"}},
    {24, {"MFTypeReporter", "typeIdentifier", "replaced"}},
};

// Both ends are included: range(9, 11) gives 9, 10, 11. If from is greater than to, the result is
// empty.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}
// Keeps the order of the parts and does not remove duplicates, since the result is compared with
// the printed order.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// The rows that `brimlet hooks` printed, in order; each line checked
// against the table.
std::vector<int> printedRows(const std::string& out) {
    std::vector<int> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string row, cls, sel, kind, extra;
        // Stays 0 when the second word is missing or no number; no row has that number, so such a
        // line is reported as unknown below.
        int n = 0;
        // Splitting at white space works because neither class names nor selectors contain any. A
        // line reads, for example, "row 10 BLSaveActivity activityType added".
        words >> row >> n >> cls >> sel >> kind;
        EXPECT_EQ(row, "row") << line;
        // A sixth word would mean that the line has more in it than the five parts checked here.
        EXPECT_FALSE(words >> extra) << line;
        auto it = kRows.find(n);
        if (it == kRows.end()) {
            // Records a failure without ending the function, then skips the line, since there is
            // no table entry to compare it with.
            ADD_FAILURE() << "unknown row: " << line;
            continue;
        }
        EXPECT_EQ(cls, it->second.cls) << line;
        EXPECT_EQ(sel, it->second.selector) << line;
        EXPECT_EQ(kind, it->second.kind) << line;
        // Added even if one of the comparisons above failed, so the returned order still shows
        // what was printed.
        rows.push_back(n);
    }
    return rows;
}

// The system option decides between the two groups in the middle, and a class that is missing
// takes away just its own rows. Without an option the result is the same as for with-activity.
TEST(HooksCommand, InstallsTheRowsOfEachBranchInOrder) {
    const struct {
        std::vector<std::string> args;
        std::vector<int> rows;
    } cases[] = {
        {{}, join({range(1, 8), range(9, 14), range(21, 24)})},
        {{"--system", "with-activity"}, join({range(1, 8), range(9, 14), range(21, 24)})},
        {{"--system", "without-activity"}, join({range(1, 8), range(15, 20), range(21, 24)})},
        {{"--without-class", "MFTypeReporter"}, join({range(1, 8), range(9, 14), range(21, 23)})},
        {{"--system", "without-activity", "--without-class", "MFTypeReporter"},
         join({range(1, 8), range(15, 20), range(21, 23)})},
        // Without the message viewer its rows go, and nothing else does.
        {{"--without-class", "MessageViewController"}, join({range(1, 8), range(10, 14), range(24, 24)})},
    };
    // Without MessageViewController rows 9, 21, 22 and 23 are gone, which leaves 10 to 14 of the
    // middle group and row 24 after it.
    for (const auto& c : cases) {
        auto r = runProgram(BRIMLET_TOOL_PATH, [&] {
            std::vector<std::string> a{"hooks"};
            a.insert(a.end(), c.args.begin(), c.args.end());
            return a;
        }());
        // Several cases run in one test, so the options go into the message to tell which of them
        // failed.
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
        // Comparing the lists as a whole catches a wrong order or a row printed twice as well as a
        // missing one.
        EXPECT_EQ(printedRows(r.out), c.rows) << label << "\n" << r.out;
    }
}

// A value that is not known, a value left out and an unknown option end alike: status 2, an
// explanation on the error output and nothing on standard output.
TEST(HooksCommand, RefusesBadOptions) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"hooks", "--system", "sometimes"},
          std::vector<std::string>{"hooks", "--without-class"}, std::vector<std::string>{"hooks", "--bogus"}}) {
        auto r = runProgram(BRIMLET_TOOL_PATH, args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

// A device with the library in place but no usable settings file: the host
// runs, nothing is installed, and the library says why once.
TEST(Startup, WithoutUsableSettingsInstallsNothingAndSaysSoOnce) {
    namespace fs = std::filesystem;
    // The third case has no text here because its settings are long; the loop recognises it by its
    // description and builds them there. Changing that description means changing the comparison
    // too.
    const struct {
        const char* what;
        const char* settings;  // null: no file
    } cases[] = {
        {"no settings file", nullptr},
        {"incomplete settings",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>hostNames</key>"
         "<array><string>x</string></array></dict></plist>"},
        {"a service host of no known role", nullptr},
    };
    for (const auto& c : cases) {
        // The process id keeps test runs side by side out of each other's folder, and removing it
        // first gives each case a device without files from the case before.
        fs::path root = fs::temp_directory_path() / ("brimlet-startup-test-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::path ext = root / "Library/MobileSubstrate/DynamicLibraries";
        fs::create_directories(ext);
        // The library and its filter file share the base name Brimlet, which is how an extension
        // and its property list are paired. The filter names the bundle the library is to be
        // loaded into.
        fs::create_symlink(BRIMLET_MODULE_PATH, ext / "Brimlet.dylib");
        // The stream is a temporary that is closed at the end of the statement, so the file is
        // complete before the host starts. The settings file below relies on the same.
        std::ofstream(ext / "Brimlet.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Filter</key><dict><key>Bundles</key>"
               "<array><string>com.apple.mobilemail</string></array></dict></dict></plist>";
        std::string settings = c.settings ? c.settings : "";
        if (std::string(c.what) == "a service host of no known role") {
            // Host names and clients are filled in completely, which leaves the unknown host role
            // as the thing to be refused. In the incomplete case above, a single host name and no
            // clients are given.
            settings = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>hostNames</key><array>";
            for (const char* n : {"addButtonWithTitle:", "setCancelButtonIndex:", "setDestructiveButtonIndex:",
                                  "actionSheet:clickedButtonAtIndex:", "actionSheet:didDismissWithButtonIndex:",
                                  "presentOptionsMenuFromRect:inView:animated:", "MessageViewController",
                                  "activitiesForDocumentInteractionController:", "_setupTransferButtonAnimated:",
                                  "ComposeViewController", "MFTypeReporter", "typeIdentifier"})
                settings += std::string("<string>") + n + "</string>";
            settings += "</array><key>clients</key><array>";
            for (int i = 0; i < 4; ++i)
                settings +=
                    "<dict><key>clientID</key><string>i</string><key>clientSecret</key><string>s</string></dict>";
            settings +=
                "</array><key>hosts</key><dict><key>no-such-role</key><string>http://127.0.0.1:1</string>"
                "</dict></dict></plist>";
        }
        // Empty text means that no file is written at all, which is the first case.
        if (!settings.empty()) {
            fs::path prefs = root / "var/mobile/Library/Preferences";
            fs::create_directories(prefs);
            std::ofstream(prefs / "com.quorvane.brimlet.startup.plist") << settings;
        }
        auto r = runProgram(testing_support::buildFolder() + "/mailsim", {"--device-root", root.string()});
        // The host must end normally and report the library as loaded, so a refusal of the
        // settings neither stops the host nor looks like a library that was never found.
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_NE(r.out.find("extension Brimlet loaded"), std::string::npos) << c.what << "\n" << r.out;
        std::size_t first = r.err.find("Brimlet: ");
        // The next search starts one character after this position. Without a first message that
        // sum would wrap round to 0, so the test has to stop here.
        ASSERT_NE(first, std::string::npos) << c.what << "\n" << r.err;
        // Finding no second prefix shows that the library spoke exactly once.
        EXPECT_EQ(r.err.find("Brimlet: ", first + 1), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("nothing installed"), std::string::npos) << c.what;
        fs::remove_all(root);
    }
}

}  // namespace

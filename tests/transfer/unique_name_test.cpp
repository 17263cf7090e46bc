/*
 * Checks the search for a free file name, the attempts it is given, and the reduction of a wanted
 * name to one component. saveUnderUniqueName runs an attempt on one candidate after another: a
 * taken name moves it on to the next number, while another error ends it with nil. What it returns
 * depends on the attempt: a file handle from createAttempt, the path taken from linkAttempt and
 * copyAttempt.
 */
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "foundation/collections.h"
#include "transfer/unique_name.h"

using bl::saveUnderUniqueName;

namespace {

using UniqueNameTest = DeviceRootTest;

TEST_F(UniqueNameTest, TakesTheFirstFreeNameKeepingOnlyTheLastExtension) {
    struct Case {
        std::vector<std::string> present;
        std::string wanted;
        std::string expected;
    };
    // The number goes before the last dot, so archive.tar.gz becomes archive.tar_1.gz, and a name
    // without a dot gets it at the end. Counting starts at 1 and takes the first gap: with
    // scan.jpg and scan_1 to scan_3 present, scan_4.jpg is next.
    const Case cases[] = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf", "report_1.pdf"}, "report.pdf", "report_2.pdf"},
        {{"README"}, "README", "README_1"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar_1.gz"},
        {{"scan.jpg", "scan_1.jpg", "scan_2.jpg", "scan_3.jpg"}, "scan.jpg", "scan_4.jpg"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has a folder of its own, so files from earlier cases do not count as taken
        // names.
        std::string folder = "/var/mobile/case" + std::to_string(n++);
        std::filesystem::create_directories(real(folder));
        for (const auto& p : c.present) write(folder + "/" + p, "old " + p);
        objc::Value handle = saveUnderUniqueName(folder, c.wanted, false, bl::createAttempt());
        ASSERT_FALSE(handle.isNil()) << c.wanted;
        // The handle is open on the file just created, so writing through it shows which name was
        // chosen.
        objc::send(handle, "writeData:", foundation::NSData::create("new"));
        objc::send(handle, "closeFile");
        EXPECT_EQ(read(folder + "/" + c.expected), "new") << c.wanted;
        for (const auto& p : c.present) EXPECT_EQ(read(folder + "/" + p), "old " + p) << "never overwritten";
    }
}

TEST_F(UniqueNameTest, LinkAndCopyAttemptsNeverOverwrite) {
    write("/var/mobile/Mail/a/scan.jpg", "first");
    write("/var/mobile/Mail/b/scan.jpg", "second");
    // Saved is empty, so the link gets the plain name; the copy that follows finds it taken and
    // moves to scan_1.jpg.
    objc::Value one = saveUnderUniqueName("/var/mobile/Saved", "scan.jpg", false,
                                          bl::linkAttempt("/var/mobile/Mail/a/scan.jpg"));
    objc::Value two = saveUnderUniqueName("/var/mobile/Saved", "scan.jpg", true,
                                          bl::copyAttempt("/var/mobile/Mail/b/scan.jpg"));
    EXPECT_EQ(one.str(), "/var/mobile/Saved/scan.jpg");
    EXPECT_EQ(two.str(), "/var/mobile/Saved/scan_1.jpg");
    EXPECT_EQ(read("/var/mobile/Saved/scan.jpg"), "first");
    EXPECT_EQ(read("/var/mobile/Saved/scan_1.jpg"), "second");
    EXPECT_EQ(links("/var/mobile/Mail/a/scan.jpg"), 2u) << "linked, not copied";
    EXPECT_EQ(links("/var/mobile/Mail/b/scan.jpg"), 1u) << "copied, not linked";
}

TEST_F(UniqueNameTest, AnErrorOtherThanATakenNameEndsTheSearch) {
    // The source is missing, which no other name could cure, so the search must stop instead of
    // trying x_1.txt and onwards.
    objc::Value r = saveUnderUniqueName("/var/mobile/Saved", "x.txt", false, bl::copyAttempt("/var/mobile/missing"));
    EXPECT_TRUE(r.isNil());
    EXPECT_EQ(names("/var/mobile/Saved").size(), 0u);
}

TEST(SafeFileName, ReducesAWantedNameToOneHarmlessComponent) {
    // The slash is not the only concern: "dir/" still yields "dir", names with nothing usable left
    // become "Untitled", and a NUL is dropped. The NUL case gives its length of 7, since a plain
    // literal would end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"invoice.pdf", "invoice.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/absolute/evil.sh", "evil.sh"},
        {"dir/", "dir"},
        {"..", "Untitled"},
        {".", "Untitled"},
        {"", "Untitled"},
        {"/", "Untitled"},
        {std::string("a\0b.txt", 7), "ab.txt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(bl::safeFileName(in), out) << in;
}

}  // namespace

// Whole stories run as a user would, with `brimlet run` in a fresh process:
// the host launched, Brimlet loaded the way the device loads it.
#include <gtest/gtest.h>

#include "support/subprocess.h"

namespace {

// The same folder is chosen twice, so the second save meets names already taken: it keeps the
// first files and puts a number before the extension, invoice.pdf then invoice_1.pdf. The last
// column tells the saves apart, 2 for the first and 1 for the numbered copies.
TEST(Stories, SavingAReceivedMessageTwiceGivesSixFilesAndLinksTheFirstTime) {
    auto r = testing_support::runBrimletScript("save", R"S(device phone
launch
open message 1
longpress transfer
print screen
expect "(3 attachments)"
choose folder /var/mobile/Documents/Saved
wait
longpress transfer
choose folder /var/mobile/Documents/Saved
wait
print files /var/mobile/Documents/Saved
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"invoice.pdf\t125\t2\n", "invoice_1.pdf\t125\t1\n", "notes.txt\t16\t2\n",
                             "notes_1.txt\t16\t1\n", "scan.jpg\t", "scan_1.jpg\t"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(Stories, FilesChosenOnAnIPadLandInTheBodyInOrder) {
    auto r = testing_support::runBrimletScript("attach", R"S(device pad
launch
compose
tap outside
wait
tap attach
tap button 3
pick files /var/mobile/Documents/notes.txt /var/mobile/Documents/page.HTML /var/mobile/Documents/picture.jpg
wait
print body
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto notes = r.out.find("<attachment name=\"notes.txt\" type=\"text/plain\"");
    // The HTML file is expected as markup in the body itself, not as an attachment element like
    // the files around it.
    auto pasted = r.out.find("<div><p>Pasted <b>as HTML</b></p></div>");
    auto picture = r.out.find("name=\"picture.jpg\" type=\"image/jpeg\"");
    // Presence is asserted before order because npos is the largest size_t: with the HTML missing,
    // notes < pasted would still hold.
    ASSERT_NE(notes, std::string::npos) << r.out;
    ASSERT_NE(pasted, std::string::npos) << r.out;
    ASSERT_NE(picture, std::string::npos) << r.out;
    EXPECT_LT(notes, pasted);
    EXPECT_LT(pasted, picture);
}

TEST(Stories, TheFirstUseHintPointsAtTheTitleOnAPhone) {
    auto r = testing_support::runBrimletScript("hint", R"S(device phone
launch
compose
print screen
expect "Tap to attach files."
)S");
    // The script's own expect is the real check: without the hint on screen that line fails and
    // the status is not 0.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Stories, TwoLibraryPhotosACameraPhotoAndTwoFilesOnPhoneAndPad) {
    for (const char* device : {"phone", "pad"}) {
        // The raw string opens with a newline, which ends the device line: the script begins with
        // device phone, then launch.
        auto r = testing_support::runBrimletScript(std::string("five-") + device, std::string("device ") + device + R"S(
launch
compose
tap outside
wait
tap attach
wait
tap button 1
wait
pick photos 1,2
wait
tap attach
wait
tap button 2
wait
take photo
wait
tap attach
wait
tap button 3
wait
pick files /var/mobile/Documents/notes.txt /var/mobile/Documents/Report.pdf
wait
print body
)S");
        ASSERT_EQ(r.status, 0) << device << "\n" << r.out << r.err;
        // Listed in the order of adding. Pictures are numbered across both sources, so the camera
        // photo that follows two library photos is photo3, while picked files keep their own
        // names.
        const char* expected[] = {"name=\"image1.JPG\" type=\"image/jpeg\"", "name=\"image2.PNG\" type=\"image/png\"",
                                  "name=\"photo3.JPG\" type=\"image/jpeg\"", "name=\"notes.txt\" type=\"text/plain\"",
                                  "name=\"Report.pdf\" type=\"application/pdf\""};
        std::size_t last = 0;
        for (const char* e : expected) {
            // The search starts at the beginning each time, so an entry that landed too early
            // gives a smaller offset and fails the comparison instead of looking absent.
            std::size_t at = r.out.find(e);
            ASSERT_NE(at, std::string::npos) << device << ": " << e << "\n" << r.out;
            EXPECT_GT(at, last) << device << ": " << e;
            last = at;
        }
    }
}

TEST(Stories, ASharedDocumentIsSavedThroughSaveOnBothSystems) {
    const struct {
        const char* system;
        const char* choose;
    } cases[] = {{"with-activity", "tap activity \"Save\""}, {"without-activity", "tap sheet \"Save\""}};
    for (const auto& c : cases) {
        auto r = testing_support::runBrimletScript(std::string("share-") + c.system,
                                                   std::string("system ") + c.system +
                                                       "\nlaunch\nopen message 1\nshare attachment 1\n" + c.choose +
                                                       "\nwait\nchoose folder /var/mobile/Documents/Saved\nwait\n" +
                                                       "print files /var/mobile/Documents/Saved\n");
        ASSERT_EQ(r.status, 0) << c.system << "\n" << r.out << r.err;
        // The last column is 1 on this path, where the first save by long press gives 2 for the
        // same file.
        EXPECT_NE(r.out.find("invoice.pdf\t125\t1\n"), std::string::npos) << c.system << "\n" << r.out;
    }
}

TEST(Stories, AMessageShowsItsAttachmentsAndOffersOneAndTheDeviceHoldsItsFixtures) {
    auto r = testing_support::runBrimletScript("message",
                                               "launch\nopen message 1\nprint screen\nshare attachment 1\n"
                                               "print files /var/mobile/Documents\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Entries in quotes come from the printed screen, those ending in a tab from the folder
    // listing. Both page.HTML and page.html must be listed, so names that differ only in case have
    // to stay apart.
    for (const char* part : {"UILabel \"invoice.pdf\"", "UILabel \"scan.jpg\"", "UILabel \"notes.txt\"",
                             "UINavigationButton \"Reply\"", "activities: Copy, Print, Save", "Report.pdf\t", "Saved\t",
                             "notes.txt\t", "page.HTML\t", "page.html\t", "picture.jpg\t"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(Stories, BorrowedWordsFollowTheDeviceLanguage) {
    // The language has to be set before launch; the script refuses lang afterwards.
    auto r = testing_support::runBrimletScript(
        "french",
        "lang fr\nlaunch\ncompose\ntap outside\nwait\ntap attach\nwait\ntap button 3\nwait\n"
        "print screen\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Choisir le fichier"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The device's start-up settings point every service at the embedded cloud;
// the whole browser runs in the launched host as a user drives it.
TEST(Stories, TheCloudButtonSignsInBrowsesRenewsAnExpiredTokenOnceAndSignsOut) {
    auto r = testing_support::runBrimletScript("cloud", R"S(device phone
launch
compose
tap outside
wait
tap attach
wait
tap button 4
wait
tap row "Add Account" in "Box"
wait
approve
wait
tap row "Archive"
wait
tap row "Many"
wait
print screen
expect "note 1.txt"
print cloud log
cloud expire
tap item "Refresh"
wait
print cloud log
expect "POST /api/oauth2/token 200"
tap item info
wait
tap sheet "Sign Out"
wait
print screen
expect "section \"Box\""
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The sign-in fetches its token before the first folder is listed, so searching from the first
    // folder request skips that POST and finds the one made for the expired token. This relies on
    // the second print cloud log giving only what is new: a full log would repeat the sign-in's
    // POST and break the next check.
    auto lastLog = r.out.find("POST /api/oauth2/token 200", r.out.find("GET /2.0/folders/"));
    ASSERT_NE(lastLog, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("POST /api/oauth2/token 200", lastLog + 1), std::string::npos)
        << "one refresh for the expired token\n"
        << r.out;
    // Only the last printed screen counts, since earlier output may name the account. The script
    // has already expected the Box section, so rfind does not return npos, which would let this
    // check pass without looking at anything.
    EXPECT_EQ(r.out.find("Robin Quill\" detail", r.out.rfind("section \"Box\"")), std::string::npos)
        << "the account is gone after signing out\n"
        << r.out;
}

// Without a network the folder list shows what it listed last, marked so;
// the cached file still goes into the message, the other one needs the
// network; back online a refresh takes the mark away.
TEST(Stories, OfflineTheListShowsItsLastListingAndCachedFilesStillGo) {
    // Café menu.txt is downloaded before the network goes and Readme.txt is not, which gives the
    // offline list one file of each kind. Refresh is tapped after each change of the network, so
    // that the list is fetched again under the new condition.
    auto r = testing_support::runBrimletScript("offline", R"S(device phone
launch
compose
tap outside
wait
tap attach
wait
tap button 4
wait
tap row "Add Account" in "Box"
wait
approve
wait
tap row "Café menu.txt"
wait download
tap row "Café menu.txt"
cloud offline
tap item "Refresh"
wait
print screen
expect "section \"Offline — updated "
expect "UITableViewCell \"Readme.txt\""
tap row "Readme.txt"
wait
print screen
expect "alert \"Readme.txt\" message \"This file is not on this device. Downloading it needs a connection to the Internet.\""
tap alert "Cancel"
wait
cloud online
tap item "Refresh"
wait
print screen
expect "UITableViewCell \"Readme.txt\""
tap row "Café menu.txt"
tap item "Done"
wait
print body
expect "<attachment name=\"Café menu.txt\" type=\"text/plain\" size=\"86\">"
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The alert's text marks the place in the output after which the offline mark must not appear.
    // The mark is rightly printed before it, so a search of the whole output would fail.
    const auto answered = r.out.find("needs a connection");
    ASSERT_NE(answered, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Offline", answered), std::string::npos) << "the mark outlived the network's return\n"
                                                                  << r.out;
}

// The search field of a folder list finds a file in another folder of the
// account; it downloads into that folder's cache and Done puts it in the
// message.
TEST(Stories, ASearchFindsAFileElsewhereAndDoneAttachesIt) {
    // The search is typed in capitals from inside Photos and must find a file of mixed case in
    // /Documents, so neither the letters' case nor the open folder may limit it.
    auto r = testing_support::runBrimletScript("search", R"S(device phone
launch
compose
tap outside
wait
tap attach
wait
tap button 4
wait
tap row "Add Account" in "Box"
wait
approve
wait
tap row "Photos"
wait
search "REPORT"
print screen
expect "Report 2013.pdf"
expect "in /Documents"
tap row "Report 2013.pdf"
wait download
tap item "Done"
wait
print body
expect "Report 2013.pdf"
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("<attachment name=\"Report 2013.pdf\" type=\"application/pdf\" size=\"125\">"),
              std::string::npos)
        << r.out;
}

// A failing line stops the script with its number and why, in the words of
// the part that failed: the host's verbs, the cloud's, the mail application's,
// the pickers', the file browser's, the web view's and the script's own.
// The leak checker of a sanitizer build lists the suppressions it used on
// standard error after the program's own words.
std::string withoutLeakCheckerFooter(const std::string& err) {
    // The errors are compared whole, so the footer has to go first. The dashes and the heading are
    // matched together, so a row of dashes alone cuts nothing; text without the footer comes back
    // unchanged.
    const auto footer = err.find("-----------------------------------------------------\nSuppressions used:");
    return footer == std::string::npos ? err : err.substr(0, footer);
}

TEST(Stories, AFailingLineStopsTheScriptSayingWhichAndWhy) {
    const struct {
        const char* name;
        const char* script;
        const char* error;
    } cases[] = {
        {"device", "device tablet\nlaunch\n", "line 1: device must be phone or pad, not 'tablet'\n"},
        {"early", "compose\n", "line 1: launch the host first\n"},
        {"late", "launch\nlang fr\n", "line 2: lang must come before launch\n"},
        {"cloud", "cloud fail 0 500\n", "line 1: the count of cloud fail must be a number from 1 to 1000000\n"},
        {"mail", "launch\nopen message 3\n", "line 2: there is no message 3 (the mailbox holds 1 and 2)\n"},
        {"picker", "launch\ncompose\ntake photo\n", "line 3: no camera picker on screen\n"},
        {"browser", "launch\nprint files Documents\n", "line 2: not an absolute folder path: Documents\n"},
        {"web", "launch\napprove\n", "line 2: no web page on screen\n"},
        {"quote", "# a note\n\ntap \"open\nlaunch\n", "line 3: unclosed quote\n"},
    };
    for (const auto& c : cases) {
        auto r = testing_support::runBrimletScript(std::string("fails-") + c.name, c.script);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.out << r.err;
        EXPECT_EQ(withoutLeakCheckerFooter(r.err), c.error) << c.name;
        // What came before the failing line ran; nothing after it did.
        const bool launchedFirst = std::string(c.script).rfind("launch\n", 0) == 0;
        // A script that begins with launch must have printed launched: at offset 0; in the others
        // it must be absent. The device and quote cases hold a launch after the failing line,
        // which shows that the script really stopped there.
        EXPECT_EQ(r.out.find("launched:"), launchedFirst ? 0u : std::string::npos) << c.name << "\n" << r.out;
    }
}

}  // namespace

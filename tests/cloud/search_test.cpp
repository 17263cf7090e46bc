// A search's address in each service's own terms, and its replies read
// into results that know where each item lies.
#include <gtest/gtest.h>

#include "cloud/cloud_search.h"
#include "cloud/service.h"

namespace {

using bl::BLSearchReader;
using bl::BLSearchResult;

// Holds one character for each thing the encoding must handle: a single quote and a backslash,
// which a Drive literal also escapes, then a double quote, a percent sign, an ampersand, spaces
// and text outside ASCII.
constexpr const char* kOdd = "O'Brien \"x\" \\ 50% & 写真";

// A second encoding would show at once, since a space would become %2520 instead of %20. For Drive
// the literal is escaped before the whole is percent-encoded: O'Brien turns into O\'Brien and then
// O%5C%27Brien, and the lone backslash doubles to %5C%5C.
TEST(SearchAddress, EachServiceGetsTheQueryEncodedOnceAndDriveQuoted) {
    const struct {
        int service;
        const char* want;
    } cases[] = {
        {bl::kDropbox,
         "https://api.dropbox.com/1/search/dropbox/Work%20Files?query=O%27Brien%20%22x%22%20%5C%2050%25%20%26%20"
         "%E5%86%99%E7%9C%9F"},
        {bl::kBox,
         "https://api.box.com/2.0/search?query=O%27Brien%20%22x%22%20%5C%2050%25%20%26%20%E5%86%99%E7%9C%9F"
         "&fields=name%2Csize%2Ccontent_modified_at%2Csha1%2Cpath_collection"},
        {bl::kGoogleDrive,
         "https://www.googleapis.com/drive/v2/files?fields=nextPageToken%2Citems%28mimeType%2Ctitle%2CfileSize"
         "%2CmodifiedDate%2Cetag%2Cid%2CdownloadUrl%2Cparents%28id%2CisRoot%29%29&q=title%20contains%20%27O%5C"
         "%27Brien%20%22x%22%20%5C%5C%2050%25%20%26%20%E5%86%99%E7%9C%9F%27%20and%20not%20trashed"},
        {bl::kSkyDrive,
         "https://apis.live.net/v5.0/me/skydrive/search?q=O%27Brien%20%22x%22%20%5C%2050%25%20%26%20%E5%86%99%E7"
         "%9C%9F"},
    };
    for (const auto& c : cases) {
        // Of the four expected addresses, just Dropbox's carries the folder, as /Work%20Files in
        // its path.
        std::string base = bl::searchAddress(c.service, "/Work Files", kOdd);
        // Compared from the path on: the hosts are the table's.
        const std::string want(c.want);
        EXPECT_EQ(base.substr(base.find('/', 8)), want.substr(want.find('/', 8))) << c.service;
    }
}

TEST(SearchAddress, DriveLiteralCannotBeClosedFromInside) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "'plain'"}, {"a'b", "'a\\'b'"},
        {"a\\", "'a\\\\'"},   {"x' or title contains '", "'x\\' or title contains \\''"},
        {"\\'", "'\\\\\\''"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(bl::driveQueryLiteral(text), want) << text;
}

// Each body lists the file before the folder, so the order checked below can't come from the reply
// itself.
struct ReplyCase {
    int service;
    const char* body;
    std::string folderPath;  // of the file found
    // Filled where folderPath is empty: Drive and SkyDrive replies name the parent by id and give
    // no path.
    std::string parentID;
};

// Dropbox's folder is the item's path without its last part. Box's is joined from the names in
// path_collection, leaving out the root entry "All Files", so A and B give /A/B.
TEST(SearchReader, ResultsCarryTheirFolderOrTheirParentsID) {
    const ReplyCase cases[] = {
        {bl::kDropbox,
         R"([{"path":"/A/B/C/Report.txt","is_dir":false,"bytes":5,"modified":"Mon, 04 Jan 2027 10:00:00 +0000",)"
         R"("rev":"1a"},{"path":"/A/Reports","is_dir":true,"bytes":0}])",
         "/A/B/C", ""},
        {bl::kBox,
         R"({"total_count":2,"entries":[{"type":"file","id":"11","name":"Report.txt","size":5,"sha1":"ab",)"
         R"("path_collection":{"entries":[{"id":"0","name":"All Files"},{"id":"7","name":"A"},{"id":"8","name":"B"}]}},)"
         R"({"type":"folder","id":"9","name":"Reports","path_collection":{"entries":[{"id":"0","name":"All Files"}]}}]})",
         "/A/B", ""},
        {bl::kGoogleDrive,
         R"({"items":[{"id":"k1","title":"Report.txt","mimeType":"text/plain","fileSize":"5",)"
         R"("downloadUrl":"https://x/d","parents":[{"id":"p1","isRoot":false}]},)"
         R"({"id":"k2","title":"Reports","mimeType":"application/vnd.google-apps.folder","parents":[{"id":"r","isRoot":true}]}]})",
         "", "p1"},
        {bl::kSkyDrive,
         R"({"data":[{"id":"file.1","name":"Report.txt","size":5,"type":"file","parent_id":"folder.9"},)"
         R"({"id":"folder.2","name":"Reports","count":0,"type":"folder","parent_id":"folder.9"}]})",
         "", "folder.9"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.service);
        BLSearchReader reader(c.service, foundation::NSDictionary::create(), "/", "report");
        // No further page is due: Box's total_count of 2 is already reached, and the others carry
        // no token or next address.
        EXPECT_FALSE(reader.addPage(c.body));
        std::vector<BLSearchResult> results = reader.results();
        ASSERT_EQ(results.size(), 2u);
        // Folders first, as in a folder list.
        EXPECT_EQ(results[0].name, "Reports");
        EXPECT_TRUE(results[0].folder);
        EXPECT_EQ(results[1].name, "Report.txt");
        EXPECT_FALSE(results[1].folder);
        EXPECT_EQ(results[1].folderPath, c.folderPath);
        EXPECT_EQ(results[1].parentID, c.parentID);
        // The comparison adds 0 for Dropbox and 1 for the others, so records hold five or six
        // fields.
        EXPECT_EQ(results[1].record->count(), 5u + (c.service != bl::kDropbox));
        // Drive sends the size as the text "5", the others as a number; both must read as 5.
        EXPECT_EQ(results[1].record->objectAtIndex(2).toInt(), 5);
    }
}

TEST(SearchReader, PagesFollowTheListingsScheme) {
    BLSearchReader box(bl::kBox, foundation::NSDictionary::create(), "/", "r");
    auto next = box.addPage(R"({"total_count":3,"entries":[{"type":"file","id":"1","name":"r1"}]})");
    ASSERT_TRUE(next);
    // One entry of three has been read, so the next offset is 1. Comparing to the end of the
    // string also requires these parameters to come last.
    EXPECT_EQ(next->substr(next->find("&offset")), "&offset=1&limit=1000");
    BLSearchReader drive(bl::kGoogleDrive, foundation::NSDictionary::create(), "/", "r");
    next = drive.addPage(R"({"nextPageToken":"t&1","items":[{"id":"1","title":"r1"}]})");
    ASSERT_TRUE(next);
    // The token's own ampersand must be encoded, or the service would read the token as just "t".
    EXPECT_EQ(next->substr(next->find("&pageToken")), "&pageToken=t%261");
    // A page given twice ends the search with what was found.
    BLSearchReader sky(bl::kSkyDrive, foundation::NSDictionary::create(), "/", "r");
    // The next address equals the search's own first address, so following it would fetch the same
    // page forever.
    const std::string page = std::string(R"({"data":[{"id":"1","name":"r1"}],"paging":{"next":")") +
                             bl::searchAddress(bl::kSkyDrive, "/", "r") + "\"}}";
    EXPECT_FALSE(sky.addPage(page));
    EXPECT_EQ(sky.cut(), bl::BLListingCut::RepeatedPage);
    EXPECT_EQ(sky.results().size(), 1u);
}

}  // namespace

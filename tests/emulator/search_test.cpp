// Each service's search over the served tree: names matched with case
// folded, where each found item lies, and pages as the listings page.
#include <set>

#include "cloudemu/search_routes.h"
#include "emulator_fixture.h"

namespace emutest {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;

// Percent-encodes for a query, leaving only the unreserved characters. It works byte by byte, so a
// UTF-8 character becomes several escapes: 写 is sent as %E5%86%99. The bytes are taken as
// unsigned, or the shift for a high byte would give a negative index into kHex.
std::string encoded(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Each odd character strains a different layer: the apostrophe and backslash a Drive query
// literal, the double quotes and backslash JSON, the percent sign and ampersand the address, and
// the last two letters UTF-8.
constexpr const char* kOdd = "O'Brien \"x\" \\ 50% & 写真.txt";

class SearchTest : public EmulatorSuite {
protected:
    // Hides the base's function of the same name, so it must call it, and first, before root_ is
    // used. The files are written once for all the tests of the suite; a test that changes the
    // tree has to put it back.
    static void SetUpTestSuite() {
        EmulatorSuite::SetUpTestSuite();
        // Three names in the tree contain "report" with case folded: this file, the old one and
        // the folder Reports. The paging test expects that total, so another such name would break
        // it.
        writeFile(root_ + "/tree/Work/2027/Q1/Quarter Report.txt", "q1");
        writeFile(root_ + "/tree/Archive/old REPORT.pdf", "old");
        // The name does not match though its folder's does; finding it would mean that whole paths
        // are searched.
        writeFile(root_ + "/tree/Archive/Reports/keep.txt", "k");
        writeFile(root_ + "/tree/Archive/" + kOdd, "odd");
        writeFile(root_ + "/tree/Straße.txt", "s");
    }
    void SetUp() override {
        EmulatorSuite::SetUp();
        for (int s = 0; s < bl::kServiceCount; ++s) tokens_[s] = emu_->issueTokens(s).access;
    }
    // A missing reply or a status other than 200 is recorded as a failure here, so callers can go
    // straight to parsing.
    std::string body(int service, const std::string& path) {
        auto res = get(path, tokens_[service]);
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, 200) << path << "\n" << res->body;
        return res->body;
    }
    std::string tokens_[bl::kServiceCount];
};

// A search's address, the reply's list of items and each item's name key.
struct SearchCase {
    int service;
    // A plain function pointer, so the lambdas in kCases can capture nothing.
    std::string (*address)(const std::string& text);
    const char* items;  // empty: the reply is the list
    const char* name;
};

// Some tests pick an entry by its index, 0 for Dropbox, 2 for Google Drive and 3 for SkyDrive, so
// the order must stay.
const SearchCase kCases[] = {
    {cloudemu::Dropbox, [](const std::string& t) { return "/1/search/dropbox/?query=" + encoded(t); }, "", "path"},
    {cloudemu::Box,
     [](const std::string& t) { return "/2.0/search?query=" + encoded(t) + "&fields=name,path_collection"; }, "entries",
     "name"},
    {cloudemu::GoogleDrive,
     [](const std::string& t) {
         // In a Drive query the text stands between apostrophes, so an apostrophe or backslash in
         // it gets a backslash before it: O'Brien becomes O\'Brien. Left bare, the apostrophe
         // would end the literal early. Percent-encoding comes after this, over the whole query.
         std::string literal;
         for (char c : t) literal += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
         return "/drive/v2/files?q=" + encoded("title contains '" + literal + "' and not trashed");
     },
     "items", "title"},
    {cloudemu::SkyDrive, [](const std::string& t) { return "/v5.0/me/skydrive/search?q=" + encoded(t); }, "data",
     "name"},
};

// Gathers into a set because the services need not agree on the order of what they find. The names
// are copied, so the set stays good after the reply is gone.
std::set<std::string> namesOf(element reply, const SearchCase& c) {
    array items;
    if (*c.items) EXPECT_FALSE(reply[c.items].get(items));
    else EXPECT_FALSE(reply.get(items));
    std::set<std::string> out;
    for (element e : items) {
        std::string_view v;
        EXPECT_FALSE(e[c.name].get(v));
        out.emplace(v);
    }
    return out;
}

TEST_F(SearchTest, EveryServiceFindsNamesAnywhereWithCaseFolded) {
    struct Query {
        std::string text;
        std::set<std::string> dropbox;  // paths
        std::set<std::string> names;    // the others
    };
    // STRASSE finds Straße only under full case folding, where ß becomes ss; lowering letter by
    // letter would miss it. A search that finds nothing must still answer 200 with an empty list.
    const Query queries[] = {
        {"report",
         {"/Work/2027/Q1/Quarter Report.txt", "/Archive/old REPORT.pdf", "/Archive/Reports"},
         {"Quarter Report.txt", "old REPORT.pdf", "Reports"}},
        {"STRASSE", {"/Straße.txt"}, {"Straße.txt"}},
        {"brien \"x\" \\ 50% & 写真", {std::string("/Archive/") + kOdd}, {kOdd}},
        {"nothing like it", {}, {}},
    };
    for (const SearchCase& c : kCases)
        for (const Query& q : queries) {
            SCOPED_TRACE(std::to_string(c.service) + " " + q.text);
            EXPECT_EQ(namesOf(json(body(c.service, c.address(q.text))), c),
                      c.service == cloudemu::Dropbox ? q.dropbox : q.names);
        }
}

TEST_F(SearchTest, DropboxSearchesWithinTheFolderAsked) {
    // The folder is part of the path, not of the query. The match under Work is left out, and the
    // paths that come back still start at the root.
    auto reply = json(body(cloudemu::Dropbox, "/1/search/dropbox/Archive?query=report"));
    EXPECT_EQ(namesOf(reply, kCases[0]), (std::set<std::string>{"/Archive/old REPORT.pdf", "/Archive/Reports"}));
}

TEST_F(SearchTest, ResultsTellWhereEachItemLies) {
    const std::string name = "Quarter Report.txt";
    // Box: the folders from "All Files" down.
    element box = json(body(cloudemu::Box, "/2.0/search?query=quarter&fields=name,path_collection"))["entries"].at(0);
    std::vector<std::string> chain;
    simdjson::dom::array folders = box["path_collection"]["entries"].get_array().value();
    for (element f : folders) chain.emplace_back(f["name"].get_string().value());
    EXPECT_EQ(chain, (std::vector<std::string>{"All Files", "Work", "2027", "Q1"}));
    // Google Drive and SkyDrive: the parent's id, whose own metadata leads
    // up to the root.
    element drive = json(body(cloudemu::GoogleDrive, kCases[2].address("quarter")))["items"].at(0);
    // Copied before the next reply is parsed: simdjson's strings and elements point into the
    // parser's document, which a reused parser overwrites.
    std::string parent(drive["parents"].at(0)["id"].get_string().value());
    std::vector<std::string> up;
    // Takes three rounds: Q1, 2027, then Work, whose parent is marked isRoot, which empties
    // `parent` and ends the walk before the root's own title is added. The limit of five keeps a
    // wrong parent from sending it round for ever.
    for (int i = 0; i < 5 && !parent.empty(); ++i) {
        element meta = json(
            body(cloudemu::GoogleDrive, "/drive/v2/files/" + parent + "?fields=title%2Cparents%28id%2CisRoot%29"));
        up.emplace_back(meta["title"].get_string().value());
        array ps = meta["parents"].get_array().value();
        parent = ps.size() && !ps.at(0)["isRoot"].get_bool().value() ? std::string(ps.at(0)["id"].get_string().value())
                                                                     : "";
    }
    EXPECT_EQ(up, (std::vector<std::string>{"Q1", "2027", "Work"}));
    element sky = json(body(cloudemu::SkyDrive, kCases[3].address("quarter")))["data"].at(0);
    parent = std::string(sky["parent_id"].get_string().value());
    up.clear();
    // The same climb, but here the end is known by the root's fixed id, since the reply is not
    // asked for a root mark.
    for (int i = 0; i < 5 && parent != bl::kServices[cloudemu::SkyDrive].rootID; ++i) {
        element meta = json(body(cloudemu::SkyDrive, "/v5.0/" + parent));
        up.emplace_back(meta["name"].get_string().value());
        parent = std::string(meta["parent_id"].get_string().value());
    }
    EXPECT_EQ(up, (std::vector<std::string>{"Q1", "2027", "Work"}));
}

TEST_F(SearchTest, PagesFollowEachServicesSchemeToTheEnd) {
    // Box by offset, Google by token, SkyDrive by the next page's address.
    std::set<std::string> box, drive, sky;
    // Offsets 0 to 2 cover the three matches; 3 to 9 lie past the end and must still answer 200
    // with the full total.
    for (std::size_t offset = 0; offset < 10; ++offset) {
        element r = json(
            body(cloudemu::Box, "/2.0/search?query=report&fields=name&limit=1&offset=" + std::to_string(offset)));
        EXPECT_EQ(r["total_count"].get_int64().value(), 3);
        // A named array: GCC takes iterating the temporary for a dangling one.
        simdjson::dom::array entries = r["entries"].get_array().value();
        for (element e : entries) box.emplace(e["name"].get_string().value());
    }
    std::string token;
    // The first request carries no token, and a reply without nextPageToken ends the loop. Ten
    // rounds are more than three matches need, so the limit only stops a token that never runs
    // out.
    for (int i = 0; i < 10; ++i) {
        element r = json(body(cloudemu::GoogleDrive, kCases[2].address("report") + "&maxResults=1" +
                                                         (token.empty() ? "" : "&pageToken=" + token)));
        simdjson::dom::array items = r["items"].get_array().value();
        for (element e : items) drive.emplace(e["title"].get_string().value());
        std::string_view next;
        if (r["nextPageToken"].get(next)) break;
        token = std::string(next);
    }
    std::string address = kCases[3].address("report") + "&limit=1";
    for (int i = 0; i < 10 && !address.empty(); ++i) {
        element r = json(body(cloudemu::SkyDrive, address));
        simdjson::dom::array data = r["data"].get_array().value();
        for (element e : data) sky.emplace(e["name"].get_string().value());
        std::string_view next;
        // The next page comes as a full address, while the client already has its host and wants
        // only the path, so all before /v5.0/ is cut off. No next address leaves this empty and
        // ends the loop.
        address = r["paging"]["next"].get(next) ? "" : std::string(next.substr(next.find("/v5.0/")));
    }
    const std::set<std::string> all{"Quarter Report.txt", "old REPORT.pdf", "Reports"};
    EXPECT_EQ(box, all);
    EXPECT_EQ(drive, all);
    EXPECT_EQ(sky, all);
}

TEST_F(SearchTest, SearchesAskForTheServicesToken) {
    for (const SearchCase& c : kCases) {
        auto res = get(c.address("report"), "not-a-token");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << c.service;
    }
}

TEST_F(SearchTest, AFolderLinkedBelowItselfIsSearchedOnce) {
    // Inside the root, so the tree serves it; without a check the walk
    // would go round through it for ever.
    const std::string loop = root_ + "/tree/Work/2027/back to work";
    std::filesystem::create_directory_symlink(root_ + "/tree/Work", loop);
    std::vector<std::string> paths;
    // Calls the search directly, without HTTP, because the paths show whether the file was also
    // reached through the link, as /Work/2027/back to work/2027/Q1 and so on.
    for (const cloudemu::TreeEntry& e : cloudemu::findEntries(cloudemu::FileTree(root_ + "/tree"), "/", "quarter"))
        paths.push_back(e.path);
    // Removed before the check, as the other tests of the suite search the same tree.
    std::filesystem::remove(loop);
    EXPECT_EQ(paths, std::vector<std::string>{"/Work/2027/Q1/Quarter Report.txt"});
}

TEST(DriveQueryLiteral, EscapesAreUndoneAndABrokenLiteralRefused) {
    // In the fourth case the apostrophe after the backslash belongs to the text, so the literal
    // runs on to the last one and the second "title contains" is part of the name sought. Text
    // with no closing apostrophe, in double quotes, or in another kind of query gives nullopt.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"title contains 'abc' and not trashed", "abc"},
        {"title contains 'O\\'Brien' and not trashed", "O'Brien"},
        {"title contains 'a\\\\b'", "a\\b"},
        {"title contains 'a\\' or title contains '", "a' or title contains "},
        {"title contains 'open", std::nullopt},
        {"title contains \"x\"", std::nullopt},
        {"'x' in parents", std::nullopt},
    };
    for (const auto& [q, want] : cases) EXPECT_EQ(cloudemu::driveTitleContains(q), want) << q;
}

}  // namespace
}  // namespace emutest

// A folder listed in pages is read once for the pages of one listing, and
// afresh for the next listing: every entry once, and no change missed by a
// listing that starts after it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cloudemu/emulator.h"
#include "cloudemu/file_tree.h"
#include "support/served_tree.h"

namespace emutest {
namespace {

// How a service's listing pages go: the first page's address, where a
// reply keeps its entries and their names, and the next page's address.
struct PagedService {
    int service;
    const char* entriesKey;
    const char* nameKey;
};

const PagedService kPaged[] = {
    {cloudemu::Box, "entries", "name"},
    {cloudemu::GoogleDrive, "items", "title"},
    {cloudemu::SkyDrive, "data", "name"},
};

constexpr int kPageSize = 3;

class ListingPagesTest : public ::testing::TestWithParam<PagedService> {
protected:
    void SetUp() override {
        ASSERT_FALSE(served_.dir().empty());
        folder_ = served_.tree() + "/Paged";
        std::filesystem::create_directories(folder_ + "/Sub");
        for (const char* name : {"b.txt", "A.txt", "c 10.txt", "c 2.txt", "D.pdf", "e", "F.jpg"}) add(name);
        auto started = served_.start();
        ASSERT_TRUE(started) << started.error().message();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", served_.emulator()->port());
        token_ = served_.emulator()->issueTokens(GetParam().service).access;
    }

    void add(const std::string& name) { std::ofstream(folder_ + "/" + name) << name; }

    std::string firstPage() const {
        cloudemu::FileTree tree(served_.tree());
        std::string id = tree.idFor(GetParam().service, *tree.stat("/Paged"));
        switch (GetParam().service) {
            case cloudemu::Box:
                return "/2.0/folders/" + id + "/items?fields=name&limit=" + std::to_string(kPageSize);
            case cloudemu::GoogleDrive:
                return "/drive/v2/files?maxResults=" + std::to_string(kPageSize) + "&q=%22" + id + "%22%20in%20parents";
            default:
                return "/v5.0/" + id + "/files?limit=" + std::to_string(kPageSize);
        }
    }
    // The next page's address after a reply that listed `seen` entries so
    // far; empty after the last.
    std::string nextPage(simdjson::dom::element reply, std::size_t seen) const {
        switch (GetParam().service) {
            case cloudemu::Box: {
                std::int64_t total = 0;
                EXPECT_FALSE(reply["total_count"].get(total));
                if (seen >= static_cast<std::size_t>(total)) return {};
                return firstPage() + "&offset=" + std::to_string(seen);
            }
            case cloudemu::GoogleDrive: {
                std::string_view token;
                if (reply["nextPageToken"].get(token)) return {};
                return firstPage() + "&pageToken=" + std::string(token);
            }
            default: {
                std::string_view next;
                if (reply["paging"]["next"].get(next)) return {};
                return std::string(next.substr(served_.emulator()->baseURL().size()));
            }
        }
    }
    // One page; its names are added to `names`, and the next page's address
    // comes back.
    std::string page(const std::string& address, std::vector<std::string>& names) {
        auto res = client_->Get(address.c_str(), {{"Authorization", "Bearer " + token_}});
        EXPECT_TRUE(res && res->status == 200) << address;
        if (!res || res->status != 200) return {};
        body_ = res->body;
        auto reply = parser_.parse(body_);
        EXPECT_FALSE(reply.error()) << body_;
        if (reply.error()) return {};
        simdjson::dom::array entries;
        EXPECT_FALSE(reply[GetParam().entriesKey].get(entries)) << body_;
        for (simdjson::dom::element e : entries) {
            std::string_view name;
            EXPECT_FALSE(e[GetParam().nameKey].get(name));
            names.emplace_back(name);
        }
        return nextPage(reply.value_unsafe(), names.size());
    }
    std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (std::string at = firstPage(); !at.empty() && names.size() < 100;) at = page(at, names);
        return names;
    }

    testsupport::ServedTree served_{"brimlet-emu-pages"};
    std::string folder_;
    std::unique_ptr<httplib::Client> client_;
    std::string token_;
    simdjson::dom::parser parser_;
    std::string body_;
};

TEST_P(ListingPagesTest, EveryEntryOnceInOrder) {
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"Sub", "A.txt", "b.txt", "c 10.txt", "c 2.txt", "D.pdf", "e", "F.jpg"}));
}

TEST_P(ListingPagesTest, ANewListingSeesAChangeItsFolderTimeDoesNotShow) {
    std::vector<std::string> before;
    page(firstPage(), before);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kPageSize));
    // The change lands within the folder's change-time granularity: the
    // folder's time is put back as it was.
    struct stat st {};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    add("0 new.txt");
    std::filesystem::remove(folder_ + "/e");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder_.c_str(), times, 0), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"Sub", "0 new.txt", "A.txt", "b.txt", "c 10.txt", "c 2.txt", "D.pdf",
                                                   "F.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Paged, ListingPagesTest, ::testing::ValuesIn(kPaged),
                         [](const auto& info) { return std::string(bl::kServices[info.param.service].word); });

// The reading kept for a listing's later pages, and when it goes stale.
class FolderReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(served_.dir().empty());
        std::filesystem::create_directories(served_.tree() + "/F");
        std::ofstream(served_.tree() + "/F/one") << "1";
    }
    void addKeepingFolderTime(const std::string& name) {
        std::string folder = served_.tree() + "/F";
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        std::ofstream(folder + "/" + name) << name;
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
    static std::vector<std::string> names(const cloudemu::FileTree::Entries& entries) {
        std::vector<std::string> out;
        if (entries)
            for (const auto& e : *entries) out.push_back(e.name);
        return out;
    }
    testsupport::ServedTree served_{"brimlet-emu-reading"};
};

TEST_F(FolderReadingTest, LaterPagesShareTheFirstReadingUntilTheFolderChanges) {
    cloudemu::FileTree tree(served_.tree());
    auto first = tree.entries("/F", true);
    EXPECT_EQ(tree.entries("/F", false), first);  // not read again
    addKeepingFolderTime("two");
    EXPECT_EQ(names(tree.entries("/F", true)), (std::vector<std::string>{"one", "two"}));

    // The emulator's own change, too quick for the folder's time to show it.
    addKeepingFolderTime("three");
    tree.changed();
    EXPECT_EQ(names(tree.entries("/F", false)), (std::vector<std::string>{"one", "three", "two"}));

    // A change the folder's time shows.
    std::ofstream(served_.tree() + "/F/four") << "4";
    const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (served_.tree() + "/F").c_str(), later, 0), 0);
    EXPECT_EQ(names(tree.entries("/F", false)), (std::vector<std::string>{"four", "one", "three", "two"}));
    EXPECT_EQ(tree.entries("/missing", false), nullptr);
    EXPECT_EQ(tree.entries("/F/one", true), nullptr);
}

TEST_F(FolderReadingTest, AReadingLetGoIsReadAgainAndItsHashIsTheFolders) {
    cloudemu::FileTree tree(served_.tree());
    auto first = tree.entries("/F", true);
    ASSERT_NE(first, nullptr);
    const std::string hash = tree.readingHash("/F", first);
    EXPECT_EQ(hash, cloudemu::FileTree::folderHash("/F", *first));
    EXPECT_EQ(tree.readingHash("/F", first), hash);  // the kept one
    tree.release(first);
    auto again = tree.entries("/F", false);
    EXPECT_NE(again, first);  // read anew, not served from the reading let go
    EXPECT_EQ(names(again), names(first));
    // A reading let go still has its hash, worked out from its entries.
    EXPECT_EQ(tree.readingHash("/F", first), hash);
    addKeepingFolderTime("two");
    tree.changed();
    auto changed = tree.entries("/F", false);
    EXPECT_NE(tree.readingHash("/F", changed), hash);
}

// A folder read again is in order whether its names are the ones sorted
// before or not: renamed, kind changed, added to, or the same.
TEST_F(FolderReadingTest, AFolderReadAgainIsInOrderWhateverChangedInIt) {
    cloudemu::FileTree tree(served_.tree());
    const std::string folder = served_.tree() + "/F";
    for (const char* name : {"b", "C", "a"}) std::ofstream(folder + "/" + name) << name;
    EXPECT_EQ(names(tree.entries("/F", true)), (std::vector<std::string>{"a", "b", "C", "one"}));
    EXPECT_EQ(names(tree.entries("/F", true)), (std::vector<std::string>{"a", "b", "C", "one"}));
    std::filesystem::rename(folder + "/a", folder + "/d");
    EXPECT_EQ(names(tree.entries("/F", true)), (std::vector<std::string>{"b", "C", "d", "one"}));
    std::filesystem::remove(folder + "/b");
    std::filesystem::create_directory(folder + "/b");
    EXPECT_EQ(names(tree.entries("/F", true)), (std::vector<std::string>{"b", "C", "d", "one"}));
    auto first = tree.entries("/F", true);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE((*first)[0].isDir);
    std::ofstream(folder + "/0") << "0";
    EXPECT_EQ(names(tree.entries("/F", true)), (std::vector<std::string>{"b", "0", "C", "d", "one"}));
}

// Google Drive's pages hold what maxResults asks for, up to 1000.
TEST(GooglePageSize, MaxResultsUpToAThousand) {
    testsupport::ServedTree served("brimlet-emu-page-size");
    ASSERT_FALSE(served.dir().empty());
    for (int i = 0; i < 1500; ++i) std::ofstream(served.tree() + "/f" + std::to_string(i));
    auto started = served.start();
    ASSERT_TRUE(started) << started.error().message();
    httplib::Client client("127.0.0.1", served.emulator()->port());
    const httplib::Headers auth{
        {"Authorization", "Bearer " + served.emulator()->issueTokens(cloudemu::GoogleDrive).access}};
    const struct {
        const char* query;
        std::size_t items;
    } cases[] = {{"", 100}, {"maxResults=7&", 7}, {"maxResults=1000&", 1000}, {"maxResults=5000&", 1000}};
    simdjson::dom::parser parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto res = client.Get((std::string("/drive/v2/files?") + c.query + "q=%27root%27%20in%20parents").c_str(),
                              auth);
        ASSERT_TRUE(res && res->status == 200);
        simdjson::dom::element reply;
        ASSERT_FALSE(parser.parse(res->body).get(reply));
        EXPECT_EQ(reply["items"].get_array().value_unsafe().size(), c.items);
        EXPECT_FALSE(reply["nextPageToken"].error());
    }
}

}  // namespace
}  // namespace emutest

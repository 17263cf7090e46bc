/*
 * Asks the emulator over HTTP for the listings, shared links and file contents of its four storage
 * services, and compares the replies with a known folder tree on disk. Before each test the
 * fixture has the emulator issue an access token per service, so requests carry a token without a
 * sign-in. Listings are parsed as JSON, and the ids, tokens and addresses found in one reply are
 * used to build the next request. Tests that add files to the tree or switch the emulator's
 * content mode undo that before they end. Two tests at the end need no server: they check item ids
 * and SHA-1 digests directly.
 */
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "cloudemu/file_tree.h"
#include "cloudemu/sha1.h"
#include "emulator_fixture.h"

namespace emutest {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

class StorageTest : public EmulatorSuite {
protected:
    // The base's set-up comes first, since the loop needs the emulator. The service number is also
    // the index into tokens_, so tokens_[0] goes with the Dropbox paths and tokens_[1] with the
    // Box ones.
    void SetUp() override {
        EmulatorSuite::SetUp();
        for (int s = 0; s < bl::kServiceCount; ++s) tokens_[s] = emu_->issueTokens(s).access;
    }
    // Gets a path with the service's own token. A missing reply or a wrong status is recorded as a
    // failure but does not stop the test: the caller gets an empty string in the first case and
    // the body as it came in the second.
    std::string body(int service, const std::string& path, int expectStatus = 200) {
        auto res = get(path, tokens_[service]);
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, expectStatus) << path << "\n" << res->body;
        return res->body;
    }
    // Names in a listing, in reply order.
    std::vector<std::string> names(array items, const char* key) {
        // simdjson's get answers an error code that is zero on success, so EXPECT_FALSE here means
        // that the key is present and holds a string. The views point into the parser's memory,
        // which is why the names are copied out.
        std::vector<std::string> out;
        for (element e : items) {
            std::string_view v;
            EXPECT_FALSE(e[key].get(v));
            out.emplace_back(v);
        }
        return out;
    }
    std::string tokens_[bl::kServiceCount];
};

// The hash from the first listing is sent back twice: with the folder unchanged it must give 304,
// and with a file added the full listing again.
TEST_F(StorageTest, DropboxListingHashAnd304) {
    auto reply = json(body(cloudemu::Dropbox, "/1/metadata/dropbox/Photos?hash="));
    std::string_view hash;
    ASSERT_FALSE(reply["hash"].get(hash));
    array contents;
    ASSERT_FALSE(reply["contents"].get(contents));
    // The order ignores case and compares character by character: plain byte order would put
    // "File10.txt" before "a b.jpg", and a numeric order would put "file2.txt" before
    // "File10.txt".
    EXPECT_EQ(names(contents, "path"),
              (std::vector<std::string>{"/Photos/a b.jpg", "/Photos/File10.txt", "/Photos/file2.txt"}));
    element first = contents.at(0);
    EXPECT_FALSE(first["is_dir"].get_bool().value_unsafe());
    EXPECT_EQ(first["bytes"].get_int64().value_unsafe(), 5000);
    std::string_view modified;
    ASSERT_FALSE(first["modified"].get(modified));
    std::tm tm{};
    // strptime answers null when the text departs from the pattern. The zone here is a numeric
    // offset such as +0000, unlike the GMT of the HTTP header checked further down.
    EXPECT_NE(strptime(std::string(modified).c_str(), "%a, %d %b %Y %H:%M:%S %z", &tm), nullptr) << modified;

    // The same hash again: unchanged, no body.
    auto same = get("/1/metadata/dropbox/Photos?hash=" + std::string(hash), tokens_[0]);
    EXPECT_EQ(same->status, 304);
    EXPECT_TRUE(same->body.empty());
    // A change to the folder changes the hash.
    writeFile(root_ + "/tree/Photos/new.txt", "n");
    EXPECT_EQ(get("/1/metadata/dropbox/Photos?hash=" + std::string(hash), tokens_[0])->status, 200);
    // Photos is expected to hold exactly three files, here and in the Box paging test, so the
    // extra one must go again.
    std::filesystem::remove(root_ + "/tree/Photos/new.txt");
}

// Box items are reached by id. The root is folder 0, and the id of Photos is taken from the root's
// listing before its own items are asked for.
TEST_F(StorageTest, BoxListingByIdWithShaAndPaging) {
    auto reply = json(body(cloudemu::Box, "/2.0/folders/0/items?fields=name,size,content_modified_at,sha1"));
    array entries;
    ASSERT_FALSE(reply["entries"].get(entries));
    // Folders first; the link that leads out of the root is not listed.
    EXPECT_EQ(names(entries, "name"), (std::vector<std::string>{"Empty", "Photos", "notes.txt"}));
    std::string photosId;
    for (element e : entries) {
        std::string_view name, type, id;
        ASSERT_FALSE(e["name"].get(name));
        ASSERT_FALSE(e["type"].get(type));
        ASSERT_FALSE(e["id"].get(id));
        if (name == "Photos") {
            EXPECT_EQ(type, "folder");
            // Looking up an absent key gives an error instead of a value, so this expects a folder
            // to have no sha1 at all.
            EXPECT_TRUE(e["sha1"].error());
            photosId = std::string(id);
        }
        if (name == "notes.txt") {
            EXPECT_EQ(type, "file");
            std::string_view sha1;
            ASSERT_FALSE(e["sha1"].get(sha1));
            EXPECT_EQ(sha1, "f572d396fae9206628714fb2ce00f72e94f2258f");  // SHA-1 of "hello\n"
            EXPECT_EQ(e["size"].get_int64().value_unsafe(), 6);
        }
    }
    // The checks in the loop run only for names that turn up. This one proves that Photos was
    // among them, and without an id the paths below would name no folder.
    ASSERT_FALSE(photosId.empty());
    // Paging by offset and limit, with the total.
    auto page1 = json(body(cloudemu::Box, "/2.0/folders/" + photosId + "/items?fields=name&limit=2"));
    // The total counts the whole folder, not the page: 3 here, though the page holds 2. Offset 2
    // then skips those two and leaves one entry.
    EXPECT_EQ(page1["total_count"].get_int64().value_unsafe(), 3);
    EXPECT_EQ(names(page1["entries"].get_array().value_unsafe(), "name"),
              (std::vector<std::string>{"a b.jpg", "File10.txt"}));
    auto page2 = json(body(cloudemu::Box, "/2.0/folders/" + photosId + "/items?fields=name&limit=2&offset=2"));
    EXPECT_EQ(names(page2["entries"].get_array().value_unsafe(), "name"), (std::vector<std::string>{"file2.txt"}));
    body(cloudemu::Box, "/2.0/folders/999/items", 404);
}

TEST_F(StorageTest, GoogleListingFieldsSizesTextAndDownloadUrl) {
    // Decoded, the fields are items(mimeType,title,fileSize,modifiedDate,etag,id,downloadUrl) and
    // the query is "root" in parents and not trashed. The paging requests below quote root with
    // single quotes instead, so both forms must be understood.
    std::string list =
        "/drive/v2/files?fields=items%28mimeType%2Ctitle%2CfileSize%2CmodifiedDate%2Cetag%2Cid%2CdownloadUrl%29"
        "&q=%22root%22%20in%20parents%20and%20not%20trashed";
    auto reply = json(body(cloudemu::GoogleDrive, list));
    object top;
    ASSERT_FALSE(reply.get(top));
    EXPECT_EQ(top.size(), 1u);  // only what was asked for
    std::string download;
    simdjson::dom::array list1;
    ASSERT_FALSE(reply["items"].get_array().get(list1));
    for (element e : list1) {
        std::string_view title, mime;
        ASSERT_FALSE(e["title"].get(title));
        ASSERT_FALSE(e["mimeType"].get(mime));
        if (title == "Photos") {
            EXPECT_EQ(mime, "application/vnd.google-apps.folder");
            EXPECT_TRUE(e["fileSize"].error());
            EXPECT_TRUE(e["downloadUrl"].error());
        }
        if (title == "notes.txt") {
            EXPECT_TRUE(e["fileSize"].is_string());  // a decimal text
            std::string_view url;
            ASSERT_FALSE(e["downloadUrl"].get(url));
            download = std::string(url);
            // "kind" was not among the requested fields, so an entry must not carry it, just as
            // the top level holds nothing but "items".
            EXPECT_TRUE(e["kind"].error());
        }
    }
    // rfind from position 0 tests for a prefix. The test stops here on a mismatch because the next
    // line cuts off that many characters; it also stops when notes.txt was not listed and the
    // address is still empty.
    ASSERT_EQ(download.rfind(emu_->baseURL(), 0), 0u) << download;
    EXPECT_EQ(body(cloudemu::GoogleDrive, download.substr(emu_->baseURL().size())), "hello\n");
    // Paging with page tokens when the whole reply is asked for.
    auto page = json(body(cloudemu::GoogleDrive, "/drive/v2/files?maxResults=2&q=%27root%27%20in%20parents"));
    std::string_view next;
    ASSERT_FALSE(page["nextPageToken"].get(next));
    auto rest = json(body(cloudemu::GoogleDrive, "/drive/v2/files?maxResults=2&pageToken=" + std::string(next) +
                                                     "&q=%27root%27%20in%20parents"));
    // The root holds three entries, so after a first page of two the token leads to a page of one,
    // which in turn offers no further token.
    EXPECT_EQ(rest["items"].get_array().value_unsafe().size(), 1u);
    EXPECT_TRUE(rest["nextPageToken"].error());
}

TEST_F(StorageTest, SkyDriveCountMarksFoldersAndIdsReachContent) {
    auto reply = json(body(cloudemu::SkyDrive, "/v5.0/me/skydrive/files"));
    std::string notesId;
    simdjson::dom::array list2;
    ASSERT_FALSE(reply["data"].get_array().get(list2));
    for (element e : list2) {
        std::string_view name, id, updated;
        ASSERT_FALSE(e["name"].get(name));
        ASSERT_FALSE(e["id"].get(id));
        ASSERT_FALSE(e["updated_time"].get(updated));
        // Ten characters of date, the T, eight of time and five of offset make 24.
        EXPECT_EQ(updated.size(), 24u) << updated;  // 2012-12-10T17:31:55+0000
        bool folder = name == "Photos" || name == "Empty";
        // Checked in both directions: a folder must have a count, even an empty one with 0, and a
        // file must have none.
        EXPECT_EQ(e["count"].error() == simdjson::SUCCESS, folder) << name;
        if (name == "Empty") {
            EXPECT_EQ(e["count"].get_int64().value_unsafe(), 0);
        }
        if (name == "notes.txt") notesId = std::string(id);
    }
    ASSERT_FALSE(notesId.empty());
    EXPECT_EQ(body(cloudemu::SkyDrive, "/v5.0/" + notesId + "/content"), "hello\n");
    auto paged = json(body(cloudemu::SkyDrive, "/v5.0/me/skydrive/files?limit=2"));
    EXPECT_EQ(paged["data"].get_array().value_unsafe().size(), 2u);
    EXPECT_TRUE(paged["paging"]["next"].is_string());
}

// Each service has its own way to ask for a link. The Box part needs ids, so it lists the root
// first and picks those of Photos and notes.txt.
TEST_F(StorageTest, SharedLinksWithEachServicesMethodBodyAndReply) {
    // Dropbox: POST on the path.
    auto d = client_->Post("/1/shares/dropbox/Photos/a%20b.jpg", bearer(tokens_[0]), "", "text/plain");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->status, 200) << d->body;
    EXPECT_TRUE(json(d->body)["url"].is_string());
    // Box: PUT with {"shared_link":{}} on files and folders; without it, no link.
    auto boxRoot = json(body(cloudemu::Box, "/2.0/folders/0/items?fields=name"));
    std::string photos, notes;
    simdjson::dom::array list3;
    ASSERT_FALSE(boxRoot["entries"].get_array().get(list3));
    for (element e : list3) {
        std::string_view n = e["name"].get_string().value_unsafe();
        if (n == "Photos") photos = std::string(e["id"].get_string().value_unsafe());
        if (n == "notes.txt") notes = std::string(e["id"].get_string().value_unsafe());
    }
    // The last pair sends a folder's id to the files route: an id counts only for its own kind, so
    // that one must answer 404.
    for (auto [path, ok] : {std::pair{"/2.0/folders/" + photos, true}, std::pair{"/2.0/files/" + notes, true},
                            std::pair{"/2.0/files/" + photos, false}}) {
        auto res = client_->Put(path.c_str(), bearer(tokens_[1]), "{\"shared_link\":{}}", "");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, ok ? 200 : 404) << path;
        if (ok) {
            EXPECT_TRUE(json(res->body)["shared_link"]["url"].is_string());
        }
    }
    // The loop has just made a link for this same file, yet a PUT with an empty body must answer
    // with a null shared_link.
    auto noLink = client_->Put(("/2.0/files/" + notes).c_str(), bearer(tokens_[1]), "", "");
    EXPECT_TRUE(json(noLink->body)["shared_link"].is_null());
    // Google Drive: GET with fields=alternateLink.
    auto g = json(body(cloudemu::GoogleDrive, "/drive/v2/files/root?fields=alternateLink"));
    object go;
    ASSERT_FALSE(g.get(go));
    EXPECT_EQ(go.size(), 1u);
    EXPECT_TRUE(g["alternateLink"].is_string());
    // SkyDrive: GET shared_read_link.
    EXPECT_TRUE(json(body(cloudemu::SkyDrive, "/v5.0/me/skydrive/shared_read_link"))["link"].is_string());
}

TEST_F(StorageTest, ContentWithOrWithoutLengthAndInjectedFaults) {
    auto whole = get("/1/files/dropbox/Photos/a%20b.jpg", tokens_[0]);
    EXPECT_EQ(whole->get_header_value("Content-Length"), "5000");
    EXPECT_EQ(whole->body, std::string(5000, 'j'));
    // This mode belongs to the emulator, not to one request, so it is switched back below before
    // the fault cases run.
    emu_->setChunkedContent(true);
    auto chunked = get("/1/files/dropbox/Photos/a%20b.jpg", tokens_[0]);
    EXPECT_FALSE(chunked->has_header("Content-Length"));
    EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked->body, std::string(5000, 'j'));
    emu_->setChunkedContent(false);

    struct Case {
        cloudemu::Fault fault;
        int status;
    } cases[] = {
        {cloudemu::Fault::Unauthorized, 401}, {cloudemu::Fault::NotFound, 404}, {cloudemu::Fault::ServerError, 500}};
    for (const auto& c : cases) {
        // The count of 1 covers one matching request: the first GET gets the fault's status and
        // the second is served normally.
        emu_->injectFault("/1/files/dropbox/*", c.fault, 1);
        EXPECT_EQ(get("/1/files/dropbox/notes.txt", tokens_[0])->status, c.status);
        EXPECT_EQ(get("/1/files/dropbox/notes.txt", tokens_[0])->status, 200) << "a fault given once fires once";
    }
    // The fault's path is written with a plain space while the request sends %20, so the two must
    // be matched in decoded form.
    emu_->injectFault("/1/files/dropbox/Photos/a b.jpg", cloudemu::Fault::DropMidway, 1);
    auto cut = get("/1/files/dropbox/Photos/a%20b.jpg", tokens_[0]);
    // A broken transfer may come back as no result or as a short body. Both are accepted; only the
    // full 5000 bytes count as a failure.
    EXPECT_FALSE(cut && cut->body.size() == 5000) << "the reply was not cut short";
}

TEST_F(StorageTest, ContentCarriesItsVersionAndIfRangeGivesThePartOnlyOfThatVersion) {
    const std::string path = "/1/files/dropbox/versioned.txt";
    writeFile(root_ + "/tree/versioned.txt", "first version\n");
    auto whole = get(path, tokens_[0]);
    ASSERT_TRUE(whole);
    const std::string tag = whole->get_header_value("ETag");
    const std::string modified = whole->get_header_value("Last-Modified");
    // Two quotation marks and at least one character between them.
    ASSERT_GE(tag.size(), 3u);
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(tag.back(), '"');
    std::tm tm{};
    EXPECT_NE(strptime(modified.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << modified;

    auto ranged = [&](const std::string& ifRange) {
        return client_->Get(path.c_str(),
                            {{"Authorization", "Bearer " + tokens_[0]}, {"Range", "bytes=6-"}, {"If-Range", ifRange}});
    };
    struct Case {
        std::string ifRange;
        int status;
        const char* body;
    };
    // The range starts after the six bytes of "first ", so a matching tag or date gives
    // "version\n" with 206. With a validator that does not match, the range is ignored and the
    // whole file comes with 200.
    const Case cases[] = {
        {tag, 206, "version\n"},
        {modified, 206, "version\n"},
        {"\"another\"", 200, "first version\n"},
        {"W/" + tag, 200, "first version\n"},  // a weak tag never matches
        {"Thu, 01 Jan 1970 00:00:00 GMT", 200, "first version\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifRange);
        auto res = ranged(c.ifRange);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
        EXPECT_EQ(res->get_header_value("ETag"), tag);
    }

    // New bytes of the same length, written later (a clock tick may be
    // longer than this test): a new tag, and the old one gets them whole.
    writeFile(root_ + "/tree/versioned.txt", "other version\n");
    const auto file = std::filesystem::path(root_ + "/tree/versioned.txt");
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    auto changed = ranged(tag);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "other version\n");
    EXPECT_NE(changed->get_header_value("ETag"), tag);
    auto current = ranged(changed->get_header_value("ETag"));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->status, 206);
    // "other " is six bytes long too, so this part reads the same in both versions. The status and
    // the new tag are what tell them apart.
    EXPECT_EQ(current->body, "version\n");
    std::filesystem::remove(root_ + "/tree/versioned.txt");
}

TEST_F(StorageTest, NothingOutsideTheRootIsServed) {
    // Four ways out of the tree: a link inside it that points outside, a plain "..", a
    // percent-encoded one, and a listing of the parent folder. The body is searched as well, so
    // that a 404 cannot carry the file's text.
    for (const char* path : {"/1/files/dropbox/leak.txt", "/1/files/dropbox/../outside/secret.txt",
                             "/1/files/dropbox/%2e%2e/outside/secret.txt", "/1/metadata/dropbox/..?hash="}) {
        SCOPED_TRACE(path);
        auto res = get(path, tokens_[0]);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
        EXPECT_EQ(res->body.find("TOP-SECRET"), std::string::npos);
    }
}

// Items are fetched by id: two entries of one id would give one entry's
// bytes for the other's. Ids come from the paths, so a large folder's
// paths are enough to show none is shared.
TEST(EmulatorIds, EveryEntryOfALargeFolderHasAnIdOfItsOwn) {
    // The files need not exist: an entry with only a name and a path is enough to get an id.
    // Dropbox is left out of the loop, as the tests above address its items by path.
    cloudemu::FileTree tree(std::filesystem::temp_directory_path().string());
    for (int service : {cloudemu::Box, cloudemu::GoogleDrive, cloudemu::SkyDrive}) {
        SCOPED_TRACE(service);
        std::unordered_set<std::string> ids;
        std::size_t shared = 0;
        for (int i = 0; i < 100000; ++i) {
            cloudemu::TreeEntry e;
            e.name = "report " + std::to_string(i) + ".pdf";
            e.path = "/Large/" + e.name;
            // insert reports false when the id is already in the set, so the sum grows by one for
            // each repeated id.
            shared += !ids.insert(tree.idFor(service, e)).second;
        }
        EXPECT_EQ(shared, 0u);
    }
}

// The empty text is padding alone and "abc" fits in one block. A million bytes fill exactly 15625
// blocks of 64, so the padding there needs a block of its own.
TEST(Sha1, KnownDigests) {
    EXPECT_EQ(cloudemu::sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(cloudemu::sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(cloudemu::sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

}  // namespace
}  // namespace emutest

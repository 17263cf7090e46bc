// Uploads and new folders at each service, spoken to with a plain HTTP
// client: the bytes that land, taken names, uploads cut midway and resumed
// or left without a trace, refused tokens, and bodies streamed to disk.
#include <openssl/evp.h>

#include <fstream>
#include <set>
#include <sstream>

#include "cloudemu/sha1.h"
#include "emulator_fixture.h"

namespace emutest {
namespace {

namespace fs = std::filesystem;
using simdjson::dom::element;
using cloudemu::Box;
using cloudemu::Dropbox;
using cloudemu::GoogleDrive;
using cloudemu::SkyDrive;

// Bytes that tell their place: no piece equals another.
std::string pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

std::string md5Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) (out += kHex[md[i] >> 4]) += kHex[md[i] & 15];
    return out;
}

class UploadTest : public EmulatorSuite {
protected:
    void SetUp() override {
        EmulatorSuite::SetUp();
        emu_->setUploadThrottle(0);
        for (int s = 0; s < bl::kServiceCount; ++s) tokens_[s] = emu_->issueTokens(s).access;
    }
    httplib::Headers auth(int service, httplib::Headers more = {}) {
        more.emplace("Authorization", "Bearer " + tokens_[service]);
        return more;
    }
    static std::string tree() { return root_ + "/tree"; }
    static std::optional<std::string> treeFile(const std::string& rel) {
        std::ifstream in(tree() + "/" + rel, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Everything in the tree and in the emulator's own upload folder beside it.
    static std::set<std::string> everything() {
        std::set<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            std::string rel = e.path().string().substr(root_.size());
            // The upload folder may come into being; what it holds counts.
            if (rel.rfind("/outside", 0) != 0 && !(e.is_directory() && rel.rfind("/.tree.uploads-", 0) == 0))
                all.insert(rel);
        }
        return all;
    }
    std::string str(element e, const char* key) {
        std::string_view v;
        EXPECT_FALSE(e[key].get(v)) << key;
        return std::string(v);
    }
    std::int64_t num(element e, const char* key) {
        std::int64_t v = -1;
        EXPECT_FALSE(e[key].get(v)) << key;
        return v;
    }

    // Dropbox: one piece of a session; the reply.
    httplib::Result dropboxPiece(const std::string& data, const std::string& id = {}, std::uint64_t offset = 0) {
        std::string target = "/1/chunked_upload";
        if (!id.empty()) target += "?upload_id=" + id + "&offset=" + std::to_string(offset);
        return client_->Put(target.c_str(), auth(Dropbox), data, "application/octet-stream");
    }
    httplib::Result dropboxCommit(const std::string& path, const std::string& id, const std::string& extra = "") {
        return client_->Post(("/1/commit_chunked_upload/dropbox" + path).c_str(), auth(Dropbox),
                             "upload_id=" + id + extra, "application/x-www-form-urlencoded");
    }
    // Google Drive: a session's address, relative to the server.
    std::string driveStart(const std::string& title, std::uint64_t length, int expect = 200) {
        std::string meta = JsonBody(title);
        auto res = client_->Post("/upload/drive/v2/files?uploadType=resumable",
                                 auth(GoogleDrive, {{"X-Upload-Content-Length", std::to_string(length)},
                                                    {"X-Upload-Content-Type", "application/octet-stream"}}),
                                 meta, "application/json");
        EXPECT_TRUE(res);
        if (!res) return {};
        EXPECT_EQ(res->status, expect) << res->body;
        std::string location = res->get_header_value("Location");
        if (expect != 200) return {};
        EXPECT_EQ(location.rfind(emu_->baseURL() + "/upload/drive/v2/files?uploadType=resumable&upload_id=", 0), 0u)
            << location;
        return location.substr(emu_->baseURL().size());
    }
    static std::string JsonBody(const std::string& title) {
        return R"({"title":")" + title + R"(","parents":[{"id":"root"}],"mimeType":"application/octet-stream"})";
    }
    httplib::Result drivePut(const std::string& session, const std::string& data, const std::string& range = {}) {
        httplib::Headers h = auth(GoogleDrive);
        if (!range.empty()) h.emplace("Content-Range", range);
        return client_->Put(session.c_str(), h, data, "application/octet-stream");
    }

    std::string tokens_[bl::kServiceCount];
};

// --- Dropbox ---

TEST_F(UploadTest, DropboxPiecesLandUnderTheNameWhole) {
    const std::string bytes = pattern(5000);
    auto first = dropboxPiece(bytes.substr(0, 3000));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    element reply = json(first->body);
    const std::string id = str(reply, "upload_id");
    EXPECT_EQ(num(reply, "offset"), 3000);
    EXPECT_FALSE(str(reply, "expires").empty());
    // Nothing in the tree before the commit.
    EXPECT_FALSE(treeFile("dbx-whole.bin"));
    auto second = dropboxPiece(bytes.substr(3000), id, 3000);
    ASSERT_EQ(second->status, 200) << second->body;
    EXPECT_EQ(num(json(second->body), "offset"), 5000);
    auto done = dropboxCommit("/dbx-whole.bin", id, "&overwrite=false");
    ASSERT_EQ(done->status, 200) << done->body;
    element meta = json(done->body);
    EXPECT_EQ(str(meta, "path"), "/dbx-whole.bin");
    EXPECT_EQ(num(meta, "bytes"), 5000);
    EXPECT_FALSE(str(meta, "rev").empty());
    bool isDir = true;
    EXPECT_FALSE(meta["is_dir"].get(isDir));
    EXPECT_FALSE(isDir);
    EXPECT_EQ(treeFile("dbx-whole.bin"), bytes);
    // The session ended with its commit.
    EXPECT_EQ(dropboxCommit("/dbx-again.bin", id)->status, 400);
}

TEST_F(UploadTest, DropboxTakenNamesAreNumberedOrRefused) {
    const struct {
        const char* extra;
        int status;
        const char* path;  // where the bytes land; null: nowhere
    } cases[] = {
        {"&overwrite=false", 200, "/notes (1).txt"},
        {"&overwrite=false", 200, "/notes (2).txt"},
        {"&overwrite=false&autorename=true", 200, "/notes (3).txt"},
        {"&overwrite=false&autorename=false", 409, nullptr},
    };
    unsigned seed = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        const std::string bytes = pattern(100, ++seed);
        auto piece = dropboxPiece(bytes);
        ASSERT_EQ(piece->status, 200);
        auto done = dropboxCommit("/notes.txt", str(json(piece->body), "upload_id"), c.extra);
        ASSERT_EQ(done->status, c.status) << done->body;
        if (c.path) {
            EXPECT_EQ(str(json(done->body), "path"), c.path);
            EXPECT_EQ(treeFile(std::string(c.path).substr(1)), bytes);
        }
        EXPECT_EQ(treeFile("notes.txt"), "hello\n");
    }
}

TEST_F(UploadTest, DropboxWrongOffsetTellsTheTrueOne) {
    auto first = dropboxPiece(pattern(700));
    const std::string id = str(json(first->body), "upload_id");
    for (std::uint64_t wrong : {0u, 500u, 900u}) {
        auto refused = dropboxPiece("xyz", id, wrong);
        ASSERT_EQ(refused->status, 400) << wrong;
        element e = json(refused->body);
        EXPECT_EQ(str(e, "upload_id"), id);
        EXPECT_EQ(num(e, "offset"), 700);
    }
}

TEST_F(UploadTest, DropboxPieceCutMidwayResumesFromTheSessionOffset) {
    const std::string bytes = pattern(30000, 3);
    auto first = dropboxPiece(bytes.substr(0, 10000));
    const std::string id = str(json(first->body), "upload_id");
    emu_->injectFault("/1/chunked_upload", cloudemu::Fault::DropMidway, 1);
    auto cut = dropboxPiece(bytes.substr(10000), id, 10000);
    EXPECT_FALSE(cut && cut->status == 200);
    // Asked with the offset it last knew, the session says where it is.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", emu_->port());
    auto where = dropboxPiece("", id, 10000);
    ASSERT_EQ(where->status, 400) << where->body;
    const auto held = static_cast<std::size_t>(num(json(where->body), "offset"));
    EXPECT_GT(held, 10000u);
    EXPECT_LT(held, 30000u);
    auto rest = dropboxPiece(bytes.substr(held), id, held);
    ASSERT_EQ(rest->status, 200) << rest->body;
    ASSERT_EQ(dropboxCommit("/dbx-resumed.bin", id)->status, 200);
    EXPECT_EQ(treeFile("dbx-resumed.bin"), bytes);
}

TEST_F(UploadTest, DropboxFolderIsMadeOnceAndThenRefused) {
    auto made = client_->Post("/1/fileops/create_folder", auth(Dropbox), "root=dropbox&path=/Made%20Here",
                              "application/x-www-form-urlencoded");
    ASSERT_EQ(made->status, 200) << made->body;
    element e = json(made->body);
    EXPECT_EQ(str(e, "path"), "/Made Here");
    bool isDir = false;
    EXPECT_FALSE(e["is_dir"].get(isDir));
    EXPECT_TRUE(isDir);
    EXPECT_TRUE(fs::is_directory(tree() + "/Made Here"));
    for (const char* taken : {"/Made%20Here", "/notes.txt"}) {
        auto again = client_->Post("/1/fileops/create_folder", auth(Dropbox),
                                   std::string("root=dropbox&path=") + taken, "application/x-www-form-urlencoded");
        EXPECT_EQ(again->status, 403) << taken;
    }
}

// --- Google Drive ---

TEST_F(UploadTest, DriveWholeUploadGivesTheFileResource) {
    const std::string bytes = pattern(4096, 5);
    const std::string session = driveStart("drive-whole.bin", bytes.size());
    ASSERT_FALSE(session.empty());
    EXPECT_FALSE(treeFile("drive-whole.bin"));
    auto done = drivePut(session, bytes);
    ASSERT_EQ(done->status, 200) << done->body;
    element e = json(done->body);
    EXPECT_EQ(str(e, "title"), "drive-whole.bin");
    EXPECT_EQ(str(e, "fileSize"), "4096");
    EXPECT_EQ(str(e, "md5Checksum"), md5Hex(bytes));
    EXPECT_EQ(str(e, "mimeType"), "application/octet-stream");
    EXPECT_FALSE(str(e, "id").empty());
    std::string_view parent;
    EXPECT_FALSE(e["parents"].at(0)["id"].get(parent));
    EXPECT_EQ(parent, "root");
    EXPECT_EQ(treeFile("drive-whole.bin"), bytes);
}

TEST_F(UploadTest, DrivePiecesAnswer308WithTheRangeHeld) {
    const std::string bytes = pattern(3000, 6);
    const std::string session = driveStart("drive-pieces.bin", bytes.size());
    // Nothing held: no Range at all.
    auto empty = drivePut(session, "", "bytes */3000");
    ASSERT_EQ(empty->status, 308);
    EXPECT_FALSE(empty->has_header("Range"));
    auto piece = drivePut(session, bytes.substr(0, 1000), "bytes 0-999/3000");
    ASSERT_EQ(piece->status, 308);
    EXPECT_EQ(piece->get_header_value("Range"), "bytes=0-999");
    auto asked = drivePut(session, "", "bytes */3000");
    ASSERT_EQ(asked->status, 308);
    EXPECT_EQ(asked->get_header_value("Range"), "bytes=0-999");
    EXPECT_FALSE(treeFile("drive-pieces.bin"));
    auto last = drivePut(session, bytes.substr(1000), "bytes 1000-2999/3000");
    ASSERT_EQ(last->status, 200) << last->body;
    EXPECT_EQ(treeFile("drive-pieces.bin"), bytes);
}

TEST_F(UploadTest, DrivePieceCutMidwayResumesFromTheRange) {
    const std::string bytes = pattern(20000, 7);
    const std::string session = driveStart("drive-resumed.bin", bytes.size());
    emu_->injectFault("/upload/drive/v2/files", cloudemu::Fault::DropMidway, 1);
    auto cut = drivePut(session, bytes);
    EXPECT_FALSE(cut && cut->status == 200);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", emu_->port());
    auto asked = drivePut(session, "", "bytes */20000");
    ASSERT_EQ(asked->status, 308);
    const std::string range = asked->get_header_value("Range");
    ASSERT_EQ(range.rfind("bytes=0-", 0), 0u) << range;
    const std::size_t held = std::stoul(range.substr(8)) + 1;
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 20000u);
    EXPECT_FALSE(treeFile("drive-resumed.bin"));
    auto rest = drivePut(session, bytes.substr(held), "bytes " + std::to_string(held) + "-19999/20000");
    ASSERT_EQ(rest->status, 200) << rest->body;
    EXPECT_EQ(str(json(rest->body), "md5Checksum"), md5Hex(bytes));
    EXPECT_EQ(treeFile("drive-resumed.bin"), bytes);
}

TEST_F(UploadTest, DriveCancelledSessionLeavesNothing) {
    const auto before = everything();
    const std::string session = driveStart("drive-cancelled.bin", 5000);
    ASSERT_EQ(drivePut(session, pattern(2000), "bytes 0-1999/5000")->status, 308);
    auto cancelled = client_->Delete(session.c_str(), auth(GoogleDrive));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, 499);
    EXPECT_EQ(drivePut(session, pattern(3000), "bytes 2000-4999/5000")->status, 404);
    EXPECT_EQ(everything(), before);
}

TEST_F(UploadTest, DriveTakenTitleIsAConflict) {
    EXPECT_TRUE(driveStart("notes.txt", 3, 409).empty());
    // Taken while the bytes came: refused at the end, the file there intact.
    const std::string session = driveStart("drive-raced.txt", 3);
    writeFile(tree() + "/drive-raced.txt", "first");
    EXPECT_EQ(drivePut(session, "abc")->status, 409);
    EXPECT_EQ(treeFile("drive-raced.txt"), "first");
}

TEST_F(UploadTest, DriveFolderIsMadeOnceAndThenAConflict) {
    const std::string body =
        R"({"title":"Drive Folder","mimeType":"application/vnd.google-apps.folder","parents":[{"id":"root"}]})";
    auto made = client_->Post("/drive/v2/files", auth(GoogleDrive), body, "application/json");
    ASSERT_EQ(made->status, 200) << made->body;
    element e = json(made->body);
    EXPECT_EQ(str(e, "title"), "Drive Folder");
    EXPECT_EQ(str(e, "mimeType"), "application/vnd.google-apps.folder");
    EXPECT_TRUE(fs::is_directory(tree() + "/Drive Folder"));
    EXPECT_EQ(client_->Post("/drive/v2/files", auth(GoogleDrive), body, "application/json")->status, 409);
}

// --- every service ---

TEST_F(UploadTest, RefusedTokensGetTheServicesUnauthorized) {
    const struct {
        int service;
        const char* method;
        const char* target;
        const char* contentType;
    } cases[] = {
        {Dropbox, "PUT", "/1/chunked_upload", "application/octet-stream"},
        {Dropbox, "POST", "/1/fileops/create_folder", "application/x-www-form-urlencoded"},
        {GoogleDrive, "POST", "/upload/drive/v2/files?uploadType=resumable", "application/json"},
        {GoogleDrive, "POST", "/drive/v2/files", "application/json"},
    };
    const auto before = everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        httplib::Headers h{{"Authorization", "Bearer not-a-token"}};
        auto res = std::string(c.method) == "PUT" ? client_->Put(c.target, h, pattern(1000), c.contentType)
                                                  : client_->Post(c.target, h, "{}", c.contentType);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        EXPECT_TRUE(res->has_header("WWW-Authenticate"));
    }
    EXPECT_EQ(everything(), before);
}

}  // namespace
}  // namespace emutest

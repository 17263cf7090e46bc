// Uploads and new folders at each service, spoken to with a plain HTTP
// client: the bytes that land, taken names, uploads cut midway and resumed
// or left without a trace, refused tokens, and bodies streamed to disk.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "cloudemu/sha1.h"
#include "emulator_fixture.h"
#include "support/pattern_bytes.h"

namespace emutest {
namespace {

namespace fs = std::filesystem;
using cloudemu::Box;
using cloudemu::Dropbox;
using cloudemu::GoogleDrive;
using cloudemu::SkyDrive;
using simdjson::dom::element;

using testsupport::patternBytes;

#if defined(__SANITIZE_ADDRESS__)
// Needed by LargeUploadsStreamToDisk, which drops its memory bound when this is true. GCC
// announces the address sanitizer through a macro, Clang through __has_feature. That query sits in
// an #if of its own because a preprocessor that doesn't know __has_feature could not parse the
// call, even behind a defined() test on the same line.
constexpr bool kFreedMemoryIsHeldBack = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFreedMemoryIsHeldBack = true;
#else
constexpr bool kFreedMemoryIsHeldBack = false;
#endif
#else
constexpr bool kFreedMemoryIsHeldBack = false;
#endif

// Percent-encodes byte by byte, leaving only letters, digits and "-._~" as they are, so "a
// b&c.txt" becomes "a%20b%26c.txt". A slash is encoded too, which keeps a name within one path
// segment. The loop variable is unsigned because std::isalnum is undefined for negative values,
// and a sign-extended char would print as more than two hex digits.
std::string encoded(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Lower-case hex, high half of each byte first, to compare with the md5Checksum in Drive's
// replies. EVP_Digest sets len to the digest's real size, 16 bytes for MD5, so the result has 32
// characters.
std::string md5Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) (out += kHex[md[i] >> 4]) += kHex[md[i] & 15];
    return out;
}

// Fixture for the upload tests, with request helpers for each service and readers for the disk and
// the JSON replies. Most request helpers hand back the raw httplib::Result, which is empty when no
// reply came, so a test can expect a refusal or a cut connection as easily as a success. What a
// reply claims is then checked against the files under tree().
class UploadTest : public EmulatorSuite {
protected:
    // The base set-up goes first because the lines after it already use emu_. Every test gets
    // freshly issued access tokens, stored at the service's own number so that tokens_[Box] and
    // the like find them.
    void SetUp() override {
        EmulatorSuite::SetUp();
        emu_->setUploadThrottle(0);
        for (int s = 0; s < bl::kServiceCount; ++s) tokens_[s] = emu_->issueTokens(s).access;
    }
    // Takes the extra headers by value, so the bearer token is added to a copy and the caller's
    // set stays unchanged.
    httplib::Headers auth(int service, httplib::Headers more = {}) {
        more.emplace("Authorization", "Bearer " + tokens_[service]);
        return more;
    }
    static std::string tree() { return root_ + "/tree"; }
    // The bytes of a file in the tree, or nullopt if it can't be opened. The two stay distinct: an
    // empty file gives an empty string, so EXPECT_FALSE(treeFile(x)) means that the file is
    // absent, not that it is empty. Compared with a string, nullopt is unequal to any content.
    static std::optional<std::string> treeFile(const std::string& rel) {
        std::ifstream in(tree() + "/" + rel, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Everything in the tree and in the emulator's own upload folder beside it.
    static std::set<std::string> everything() {
        // Paths relative to root_, with the leading slash kept, such as "/tree/notes.txt". Only
        // names are collected, so comparing two sets shows files that came or went but not changed
        // contents; tests that care about those read the file with treeFile as well. A partial
        // file left in the upload folder does show up, since only directories are skipped there.
        std::set<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            std::string rel = e.path().string().substr(root_.size());
            // The upload folder may come into being; what it holds counts.
            if (rel.rfind("/outside", 0) != 0 && !(e.is_directory() && rel.rfind("/.tree.uploads-", 0) == 0))
                all.insert(rel);
        }
        return all;
    }
    // simdjson's get returns an error code that converts to true on failure, hence EXPECT_FALSE. A
    // missing key or a value that isn't a string fails the test without ending it, and yields an
    // empty string. The result is a copy because the view points into the parsed document.
    std::string str(element e, const char* key) {
        std::string_view v;
        EXPECT_FALSE(e[key].get(v)) << key;
        return std::string(v);
    }
    // Reads a JSON integer only: a number sent as a string, like Drive's fileSize, is an error
    // here and must be read with str. On failure the result is -1, which no test expects as a size
    // or offset.
    std::int64_t num(element e, const char* key) {
        std::int64_t v = -1;
        EXPECT_FALSE(e[key].get(v)) << key;
        return v;
    }

    // Dropbox: one piece of a session; the reply.
    httplib::Result dropboxPiece(const std::string& data, const std::string& id = {}, std::uint64_t offset = 0) {
        std::string target = "/1/chunked_upload";
        // Without an id the request carries no query and opens a new session, and the offset
        // argument is ignored. With one, the offset has to match what the session already holds,
        // as in "?upload_id=ID&offset=3000" after 3000 bytes.
        if (!id.empty()) target += "?upload_id=" + id + "&offset=" + std::to_string(offset);
        return client_->Put(target.c_str(), auth(Dropbox), data, "application/octet-stream");
    }
    // The path goes into the URL as it stands, so it must start with a slash and already be
    // encoded. The extra parameters are appended straight after the id in the form body and
    // therefore start with "&".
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
        // Cuts off the base URL, leaving a path and query that start with "/upload/drive/v2/files"
        // and that drivePut and Delete can pass to client_ directly.
        return location.substr(emu_->baseURL().size());
    }
    // The title is pasted in without JSON escaping, so it must not contain quotes or backslashes.
    static std::string JsonBody(const std::string& title) {
        return R"({"title":")" + title + R"(","parents":[{"id":"root"}],"mimeType":"application/octet-stream"})";
    }
    httplib::Result drivePut(const std::string& session, const std::string& data, const std::string& range = {}) {
        httplib::Headers h = auth(GoogleDrive);
        if (!range.empty()) h.emplace("Content-Range", range);
        return client_->Put(session.c_str(), h, data, "application/octet-stream");
    }

    // Box: a multipart upload of `bytes` as `name` into the folder `parent`.
    httplib::Result boxUpload(const std::string& name, const std::string& bytes, const std::string& parent = "0") {
        // Each item is field name, content, file name and content type. The attributes part, which
        // names the file and its parent folder, precedes the bytes. Name and parent are pasted in
        // unescaped, so they must be plain JSON text. The default parent "0" is the root, whose
        // files land at the top of the tree.
        httplib::MultipartFormDataItems items{
            {"attributes", R"({"name":")" + name + R"(","parent":{"id":")" + parent + R"("}})", "", "application/json"},
            {"file", bytes, name, "application/octet-stream"},
        };
        return client_->Post("/api/2.0/files/content", auth(Box), items);
    }
    // SkyDrive: an upload of `bytes` as `name` into the root, `query` after the name.
    httplib::Result skyUpload(const std::string& name, const std::string& bytes, const std::string& query = "") {
        // Only the name is encoded. The query is appended as it is and has to bring its own "?".
        return client_->Put(("/v5.0/me/skydrive/files/" + encoded(name) + query).c_str(), auth(SkyDrive), bytes,
                            "application/octet-stream");
    }

    // Access tokens indexed by service number, filled in SetUp and read by auth.
    std::string tokens_[bl::kServiceCount];
};

// --- Dropbox ---

TEST_F(UploadTest, DropboxPiecesLandUnderTheNameWhole) {
    const std::string bytes = patternBytes(5000);
    auto first = dropboxPiece(bytes.substr(0, 3000));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    element reply = json(first->body);
    const std::string id = str(reply, "upload_id");
    // The offset in a reply is the session's total so far, not the size of the piece: 3000 here,
    // and 5000 after the 2000 bytes that follow.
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
    // Starts with the wrong answer, so a reply without is_dir can't pass the check below by
    // leaving the variable untouched.
    bool isDir = true;
    EXPECT_FALSE(meta["is_dir"].get(isDir));
    EXPECT_FALSE(isDir);
    EXPECT_EQ(treeFile("dbx-whole.bin"), bytes);
    // The session ended with its commit.
    EXPECT_EQ(dropboxCommit("/dbx-again.bin", id)->status, 400);
}

// The cases build on each other and must stay in this order. Each success adds a file that takes
// one more name, so the number in the expected path grows from (1) to (3). The last case turns
// renaming off and is refused although "notes (4).txt" would be free.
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
        // A new seed for every case gives each numbered file its own bytes, so a commit that
        // landed on an earlier file would be noticed.
        const std::string bytes = patternBytes(100, ++seed);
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
    auto first = dropboxPiece(patternBytes(700));
    const std::string id = str(json(first->body), "upload_id");
    // With 700 bytes held, these offsets lie at the start, inside the held part and past its end.
    // The reply still says 700 in each round, which also shows that the refused "xyz" was not
    // added to the session.
    for (std::uint64_t wrong : {0u, 500u, 900u}) {
        auto refused = dropboxPiece("xyz", id, wrong);
        ASSERT_EQ(refused->status, 400) << wrong;
        element e = json(refused->body);
        EXPECT_EQ(str(e, "upload_id"), id);
        EXPECT_EQ(num(e, "offset"), 700);
    }
}

TEST_F(UploadTest, DropboxPieceCutMidwayResumesFromTheSessionOffset) {
    const std::string bytes = patternBytes(30000, 3);
    auto first = dropboxPiece(bytes.substr(0, 10000));
    const std::string id = str(json(first->body), "upload_id");
    // Armed only after the first piece has gone through, since that piece is sent to the same path
    // and would have met the fault itself.
    emu_->injectFault("/1/chunked_upload", cloudemu::Fault::DropMidway, 1);
    auto cut = dropboxPiece(bytes.substr(10000), id, 10000);
    // A cut may show as no reply at all or as some other status; only a 200 would mean that the
    // piece got through.
    EXPECT_FALSE(cut && cut->status == 200);
    // Asked with the offset it last knew, the session says where it is.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", emu_->port());
    // An empty piece at offset 10000 serves as the question. The session kept part of the cut
    // piece and so holds more than that, which makes the offset wrong and brings the 400 with the
    // true one.
    auto where = dropboxPiece("", id, 10000);
    ASSERT_EQ(where->status, 400) << where->body;
    const auto held = static_cast<std::size_t>(num(json(where->body), "offset"));
    // Strictly between the two: some of the cut piece was kept, but not all of it. Were held equal
    // to 10000 the resume below would only repeat the whole piece, and at 30000 there would be
    // nothing left to send.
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
    // The name is refused whether a folder or a plain file holds it.
    for (const char* taken : {"/Made%20Here", "/notes.txt"}) {
        auto again = client_->Post("/1/fileops/create_folder", auth(Dropbox), std::string("root=dropbox&path=") + taken,
                                   "application/x-www-form-urlencoded");
        EXPECT_EQ(again->status, 403) << taken;
    }
}

// --- Google Drive ---

TEST_F(UploadTest, DriveWholeUploadGivesTheFileResource) {
    const std::string bytes = patternBytes(4096, 5);
    const std::string session = driveStart("drive-whole.bin", bytes.size());
    ASSERT_FALSE(session.empty());
    EXPECT_FALSE(treeFile("drive-whole.bin"));
    auto done = drivePut(session, bytes);
    ASSERT_EQ(done->status, 200) << done->body;
    element e = json(done->body);
    EXPECT_EQ(str(e, "title"), "drive-whole.bin");
    // Drive sends the size as a JSON string, so it is compared as text.
    EXPECT_EQ(str(e, "fileSize"), "4096");
    EXPECT_EQ(str(e, "md5Checksum"), md5Hex(bytes));
    EXPECT_EQ(str(e, "mimeType"), "application/octet-stream");
    EXPECT_FALSE(str(e, "id").empty());
    std::string_view parent;
    // simdjson carries an error along the chain, so this one check covers a missing parents array,
    // an empty one and an entry without an id.
    EXPECT_FALSE(e["parents"].at(0)["id"].get(parent));
    EXPECT_EQ(parent, "root");
    EXPECT_EQ(treeFile("drive-whole.bin"), bytes);
}

TEST_F(UploadTest, DrivePiecesAnswer308WithTheRangeHeld) {
    const std::string bytes = patternBytes(3000, 6);
    const std::string session = driveStart("drive-pieces.bin", bytes.size());
    // Nothing held: no Range at all.
    auto empty = drivePut(session, "", "bytes */3000");
    ASSERT_EQ(empty->status, 308);
    EXPECT_FALSE(empty->has_header("Range"));
    // Both ends of a range count, so 0-999 is 1000 bytes and the next piece starts at 1000. The
    // upload is complete once a piece reaches byte 2999 of 3000; until then the answer is 308 and
    // the tree has no file.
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
    const std::string bytes = patternBytes(20000, 7);
    const std::string session = driveStart("drive-resumed.bin", bytes.size());
    // Armed after driveStart, whose own request goes to this same path and would otherwise use up
    // the fault.
    emu_->injectFault("/upload/drive/v2/files", cloudemu::Fault::DropMidway, 1);
    auto cut = drivePut(session, bytes);
    EXPECT_FALSE(cut && cut->status == 200);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", emu_->port());
    auto asked = drivePut(session, "", "bytes */20000");
    ASSERT_EQ(asked->status, 308);
    const std::string range = asked->get_header_value("Range");
    // Fatal on purpose: the number is read from behind this prefix, and std::stoul throws if it
    // finds no digits there.
    ASSERT_EQ(range.rfind("bytes=0-", 0), 0u) << range;
    // The range names the last byte held, so the count is one more: "bytes=0-9999" gives 10000,
    // and the rest then goes out as "bytes 10000-19999/20000".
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
    // Some bytes have to be held before the cancel, or there would be nothing for it to clean up.
    ASSERT_EQ(drivePut(session, patternBytes(2000), "bytes 0-1999/5000")->status, 308);
    auto cancelled = client_->Delete(session.c_str(), auth(GoogleDrive));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, 499);
    // The piece would have continued the session exactly where it stood, so the 404 comes from the
    // session being gone and not from a wrong range.
    EXPECT_EQ(drivePut(session, patternBytes(3000), "bytes 2000-4999/5000")->status, 404);
    EXPECT_EQ(everything(), before);
}

TEST_F(UploadTest, DriveTakenTitleIsAConflict) {
    // The 409 itself is checked inside driveStart, which returns an empty string whenever it was
    // told to expect a refusal.
    EXPECT_TRUE(driveStart("notes.txt", 3, 409).empty());
    // Taken while the bytes came: refused at the end, the file there intact.
    const std::string session = driveStart("drive-raced.txt", 3);
    // Written behind the emulator's back after the session has opened, so the title was free at
    // the start and is taken only when the bytes arrive.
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

// --- Box ---

TEST_F(UploadTest, BoxUploadLandsWithItsSha1) {
    const std::string bytes = patternBytes(7000, 8);
    auto done = boxUpload("box-whole.bin", bytes);
    ASSERT_TRUE(done);
    ASSERT_EQ(done->status, 201) << done->body;
    element e = json(done->body);
    EXPECT_EQ(num(e, "total_count"), 1);
    element entry = e["entries"].at(0);
    EXPECT_EQ(str(entry, "type"), "file");
    EXPECT_EQ(str(entry, "name"), "box-whole.bin");
    EXPECT_EQ(num(entry, "size"), 7000);
    // The digest is computed here from the bytes sent, so a match shows that the server hashed the
    // same content.
    EXPECT_EQ(str(entry, "sha1"), cloudemu::sha1Hex(bytes));
    EXPECT_FALSE(str(entry, "id").empty());
    EXPECT_EQ(str(entry["parent"], "id"), "0");
    EXPECT_EQ(treeFile("box-whole.bin"), bytes);
}

TEST_F(UploadTest, BoxTakenNameIsRefusedAndNothingWritten) {
    const auto before = everything();
    auto refused = boxUpload("notes.txt", patternBytes(50));
    ASSERT_EQ(refused->status, 409) << refused->body;
    EXPECT_EQ(str(json(refused->body), "code"), "item_name_in_use");
    // Checked apart from the listing below, which compares names only and would miss an
    // overwritten file.
    EXPECT_EQ(treeFile("notes.txt"), "hello\n");
    EXPECT_EQ(everything(), before);
    // The preflight says the same before any byte goes.
    auto asked = client_->Options("/api/2.0/files/content?name=notes.txt&parent_id=0", auth(Box));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, 409);
    EXPECT_EQ(str(json(asked->body), "code"), "item_name_in_use");
    // The counterpart with a free name, without which a preflight that refused everything would
    // pass.
    auto free = client_->Options("/api/2.0/files/content?name=box-free.txt&parent_id=0", auth(Box));
    ASSERT_TRUE(free);
    EXPECT_EQ(free->status, 200) << free->body;
}

TEST_F(UploadTest, BoxFolderIsMadeOnceAndThenInUse) {
    const std::string body = R"({"name":"Box Folder","parent":{"id":"0"}})";
    auto made = client_->Post("/2.0/folders", auth(Box), body, "application/json");
    ASSERT_EQ(made->status, 201) << made->body;
    element e = json(made->body);
    EXPECT_EQ(str(e, "type"), "folder");
    EXPECT_EQ(str(e, "name"), "Box Folder");
    // Kept as a copy for the upload at the end, which uses it as parent id and must land inside
    // the folder and not at the root.
    const std::string id = str(e, "id");
    EXPECT_TRUE(fs::is_directory(tree() + "/Box Folder"));
    auto again = client_->Post("/2.0/folders", auth(Box), body, "application/json");
    ASSERT_EQ(again->status, 409);
    EXPECT_EQ(str(json(again->body), "code"), "item_name_in_use");
    // The new folder takes uploads by its id.
    ASSERT_EQ(boxUpload("inside.txt", "in", id)->status, 201);
    EXPECT_EQ(treeFile("Box Folder/inside.txt"), "in");
}

// --- SkyDrive ---

TEST_F(UploadTest, SkyDriveNameRules) {
    writeFile(tree() + "/sky.txt", "old");
    // The order matters here too. Each ChooseNewName upload takes the next number, starting at
    // (2), and the case without a query replaces sky.txt itself, so it has to come after those
    // that expect "old".
    const struct {
        const char* query;
        int status;
        const char* name;      // the name in the reply
        const char* original;  // what sky.txt holds afterwards
    } cases[] = {
        {"?overwrite=false", 400, nullptr, "old"},
        {"?overwrite=ChooseNewName", 201, "sky (2).txt", "old"},
        {"?overwrite=ChooseNewName", 201, "sky (3).txt", "old"},
        {"", 201, "sky.txt", "new"},
    };
    unsigned seed = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Only the case that replies with "sky.txt" sends "new", matching its `original` column.
        // The others send patterned bytes with a seed of their own, so a write to the wrong file
        // shows.
        std::string bytes = c.name && std::string(c.name) == "sky.txt" ? "new" : patternBytes(300, ++seed);
        auto res = skyUpload("sky.txt", bytes, c.query);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, c.status) << res->body;
        element e = json(res->body);
        if (c.name) {
            EXPECT_EQ(str(e, "name"), c.name);
            EXPECT_EQ(str(e, "id").rfind("file.", 0), 0u);
            EXPECT_FALSE(str(e, "source").empty());
            EXPECT_EQ(treeFile(c.name), bytes);
        } else {
            std::string_view code;
            EXPECT_FALSE(e["error"]["code"].get(code));
            EXPECT_EQ(code, "resource_already_exists");
        }
        EXPECT_EQ(treeFile("sky.txt"), c.original);
    }
}

TEST_F(UploadTest, SkyDriveNameIsPercentEncoded) {
    const std::string bytes = patternBytes(900, 30);
    auto res = skyUpload("a b&c.txt", bytes);
    ASSERT_EQ(res->status, 201) << res->body;
    EXPECT_EQ(str(json(res->body), "name"), "a b&c.txt");
    EXPECT_EQ(treeFile("a b&c.txt"), bytes);
}

TEST_F(UploadTest, SkyDriveFolderIsMadeOnceAndThenExists) {
    // The root is addressed once by its alias and once by its folder id; either way the new folder
    // must appear at the top of the tree.
    for (const char* parent : {"me/skydrive", "folder.8c8ce076ca27823f"}) {
        SCOPED_TRACE(parent);
        // Each round needs a name of its own, "Sky One" and then "Sky Two", because both parents
        // are the same folder and the second round would otherwise be refused at once.
        const std::string name = std::string("Sky ") + (parent[0] == 'm' ? "One" : "Two");
        auto made = client_->Post(("/v5.0/" + std::string(parent)).c_str(), auth(SkyDrive),
                                  R"({"name":")" + name + R"("})", "application/json");
        ASSERT_EQ(made->status, 201) << made->body;
        element e = json(made->body);
        EXPECT_EQ(str(e, "name"), name);
        EXPECT_EQ(str(e, "type"), "folder");
        EXPECT_TRUE(fs::is_directory(tree() + "/" + name));
        auto again = client_->Post(("/v5.0/" + std::string(parent)).c_str(), auth(SkyDrive),
                                   R"({"name":")" + name + R"("})", "application/json");
        ASSERT_EQ(again->status, 400);
        std::string_view code;
        EXPECT_FALSE(json(again->body)["error"]["code"].get(code));
        EXPECT_EQ(code, "resource_already_exists");
    }
}

// --- every service ---

TEST_F(UploadTest, OneShotUploadsCutMidwayLeaveNoTrace) {
    const auto before = everything();
    const std::string bytes = patternBytes(40000, 9);
    emu_->injectFault("/api/2.0/files/content", cloudemu::Fault::DropMidway, 1);
    auto box = boxUpload("box-cut.bin", bytes);
    EXPECT_FALSE(box && box->status == 201);
    // The second upload starts with a fresh client and doesn't depend on what the cut one left of
    // its connection.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", emu_->port());
    emu_->injectFault("/v5.0/me/skydrive/files/sky-cut.bin", cloudemu::Fault::DropMidway, 1);
    auto sky = skyUpload("sky-cut.bin", bytes);
    EXPECT_FALSE(sky && sky->status == 201);
    EXPECT_EQ(everything(), before);
    // Both were cut, not refused: the log says so.
    int dropped = 0;
    // A plain refusal would also leave no file and no 201, so the checks above can't tell it from
    // a cut. Only the dropped flag in the request log can.
    for (const auto& r : emu_->requests())
        if (r.dropped && (r.path == "/api/2.0/files/content" || r.path == "/v5.0/me/skydrive/files/sky-cut.bin"))
            ++dropped;
    EXPECT_EQ(dropped, 2);
}

TEST_F(UploadTest, StatusFaultsAndHangupsActOnUploads) {
    const auto before = everything();
    emu_->failNext(1, 503);
    auto failed = skyUpload("sky-failed.bin", patternBytes(5000));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 503);
    emu_->hangUpNext(1);
    // An empty result means that no reply came at all, unlike the 503 above, which is a complete
    // answer with an error status.
    EXPECT_FALSE(boxUpload("box-hungup.bin", patternBytes(5000)));
    EXPECT_EQ(everything(), before);
    // The connection after a refusal still works.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", emu_->port());
    EXPECT_EQ(skyUpload("sky-after.bin", "ok")->status, 201);
}

// What a raw request on a connection of its own gets back, up to the end
// of the stream.
std::string exchange(int port, const std::string& request) {
    // Raw sockets are used because the tests need to see exactly what comes back, including any
    // second reply on the same connection. No timeout is set: the call returns when the server
    // ends the stream, so the request must lead it to close. If connecting fails or the request
    // isn't sent in full, the result is empty and the callers' prefix checks fail.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
}

TEST_F(UploadTest, RefusedTokenBeforeTheBodyWhenTheClientWaitsToSendIt) {
    // A client that asks to go on before sending gets the refusal instead.
    const std::string reply = exchange(
        emu_->port(),
        "PUT /v5.0/me/skydrive/files/never.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer wrong\r\n"
        "Content-Length: 100000000\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
    // The request announces 100000000 bytes and sends none. Comparing the very start of the stream
    // matters: a server that first let the client go on would begin with a 100 status, even if a
    // 401 came later.
    EXPECT_EQ(reply.rfind("HTTP/1.1 401", 0), 0u) << reply;
    EXPECT_FALSE(treeFile("never.bin"));
}

TEST_F(UploadTest, PreflightWithABodyIsAnsweredAndTheClientToldToClose) {
    // The server leaves an OPTIONS body unread: the reply tells the client
    // not to send another request on the connection, whose next bytes are
    // that body.
    const std::string body = R"({"name":"x.bin","parent":{"id":"0"},"size":3})";
    const std::string reply = exchange(
        emu_->port(),
        "OPTIONS /api/2.0/files/content HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + tokens_[Box] +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    // If the unread body were taken for the next request, it would be answered with a 400 after
    // the first reply. exchange returns the whole stream, so that second answer would be found
    // here.
    EXPECT_EQ(reply.find("HTTP/1.1 400"), std::string::npos) << reply;
}

TEST_F(UploadTest, OtherBodiesKeepTheirCap) {
    // 17 MiB of blanks to an endpoint that takes a small JSON body. The limit must hold here
    // although LargeUploadsStreamToDisk sends 64 MiB to the upload addresses and succeeds.
    auto res = client_->Post("/2.0/folders", auth(Box), std::string(17 * 1024 * 1024, ' '), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
}

// The process's peak resident size, in bytes, and a new count from now.
std::int64_t peakResident() {
    // Linux reports the peak in a line like "VmHWM:   2048 kB". The number is read from behind the
    // six-character label, with atoll skipping the blanks and stopping before the unit, and 2048
    // becomes 2097152 bytes. Without such a line the result is -1.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}
// On Linux, writing 5 to clear_refs sets the peak back to the current resident size. Without this,
// a high peak from earlier work would already be in the starting value and hide any growth after
// it.
bool resetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST_F(UploadTest, LargeUploadsStreamToDisk) {
    constexpr std::size_t kSize = 64u << 20;
    const std::string chunk = patternBytes(1 << 20, 40);
    // Produces the body on demand by repeating one 1 MiB chunk, so the client doesn't hold 64 MiB
    // either and the memory measured stays meaningful. The minimum stops the last write at kSize;
    // since kSize is a whole number of chunks, 64 full ones go out.
    auto provide = [&](std::size_t offset, httplib::DataSink& sink) {
        std::size_t n = std::min(chunk.size(), kSize - offset);
        return sink.write(chunk.data(), n);
    };
    auto withLength = [&](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); };
    // For the multipart upload, where httplib isn't told the size beforehand: the provider has to
    // call done() itself once everything is sent. Returning true there means success; false would
    // abort the request.
    auto withoutLength = [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= kSize) {
            sink.done();
            return true;
        }
        return provide(offset, sink);
    };
    // Each send performs a service's complete upload and returns its last reply, so the loop can
    // measure and check all four alike.
    const struct {
        const char* service;
        std::function<httplib::Result()> send;
        const char* name;
    } cases[] = {
        {"dropbox",
         [&] {
             auto r = client_->Put("/1/chunked_upload", auth(Dropbox), kSize, withLength, "application/octet-stream");
             // Hands a failed first step to the loop, whose checks report it; committing needs the
             // upload_id from a good reply.
             if (!r || r->status != 200) return r;
             return dropboxCommit("/big-dropbox.bin", str(json(r->body), "upload_id"));
         },
         "big-dropbox.bin"},
        {"box",
         [&] {
             httplib::MultipartFormDataItems items{
                 {"attributes", R"({"name":"big-box.bin","parent":{"id":"0"}})", "", "application/json"}};
             // The attributes travel as an ordinary item in memory, while the file's bytes come
             // from the provider piece by piece.
             httplib::MultipartFormDataProviderItems files{{"file", withoutLength, "big-box.bin", ""}};
             return client_->Post("/api/2.0/files/content", auth(Box), items, files);
         },
         "big-box.bin"},
        {"googledrive",
         [&] {
             std::string session = driveStart("big-drive.bin", kSize);
             return client_->Put(session.c_str(), auth(GoogleDrive), kSize, withLength, "application/octet-stream");
         },
         "big-drive.bin"},
        {"skydrive",
         [&] {
             return client_->Put("/v5.0/me/skydrive/files/big-sky.bin", auth(SkyDrive), kSize, withLength,
                                 "application/octet-stream");
         },
         "big-sky.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        ASSERT_TRUE(resetPeak());
        const std::int64_t start = peakResident();
        auto res = c.send();
        ASSERT_TRUE(res);
        EXPECT_LT(res->status, 300) << res->body;
        // Neither the server nor this client held the body. The address
        // sanitizer keeps freed blocks aside, so there memory only grows.
        if (!kFreedMemoryIsHeldBack) {
            // The limit of 32 MiB is half the body, so a single full copy held anywhere in this
            // process would exceed it, while ordinary buffers fit.
            EXPECT_LT(peakResident() - start, 32 << 20);
        }
        EXPECT_EQ(fs::file_size(tree() + "/" + c.name), kSize);
        std::ifstream in(tree() + "/" + c.name, std::ios::binary);
        std::string head(chunk.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // Only the first MiB is compared, and the size check above covers the length. EXPECT_TRUE
        // on the comparison keeps a failure from printing two strings of a megabyte each.
        EXPECT_TRUE(head == chunk);
        // Frees 64 MiB of disk before the next case instead of letting the four files pile up.
        fs::remove(tree() + "/" + c.name);
    }
}

// Every target gets a token that the emulator didn't issue. The bodies are filler, 1000 patterned
// bytes for PUT and "{}" for POST, and don't fit every content type; the multipart case has no
// valid parts at all. The answer must still be 401, so the token has to be judged before the
// body's form.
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
        {Box, "POST", "/api/2.0/files/content", "multipart/form-data; boundary=x"},
        {Box, "POST", "/2.0/folders", "application/json"},
        {SkyDrive, "PUT", "/v5.0/me/skydrive/files/refused.bin", "application/octet-stream"},
        {SkyDrive, "POST", "/v5.0/me/skydrive", "application/json"},
    };
    const auto before = everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        httplib::Headers h{{"Authorization", "Bearer not-a-token"}};
        auto res = std::string(c.method) == "PUT" ? client_->Put(c.target, h, patternBytes(1000), c.contentType)
                                                  : client_->Post(c.target, h, "{}", c.contentType);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        EXPECT_TRUE(res->has_header("WWW-Authenticate"));
    }
    // One comparison after the loop covers all the cases: no refused request may have left a file
    // or folder behind.
    EXPECT_EQ(everything(), before);
}

}  // namespace
}  // namespace emutest

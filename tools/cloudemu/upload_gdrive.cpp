// Google Drive's resumable uploads and new folders (the shapes are in
// routes_gdrive.cpp's head).
#include <fcntl.h>
#include <openssl/evp.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

// Runs Google Drive's resumable uploads and makes folders from metadata. A POST opens a session
// that remembers the folder, name, type and, if known, the total; each PUT then reaches
// googleDrivePiece, which writes into the session's file and lets progress decide the answer.
// While bytes are missing, progress replies 308 with the range held; once held equals the total,
// it places the file in the tree and drops the session. This rests on held matching the length of
// the session's file, and on session->busy being locked while a piece or a status query is
// handled.
constexpr const char* kFolderMime = "application/vnd.google-apps.folder";

// Reads the file in blocks of 64 KiB, so a large one costs time but not memory. Any failure to
// open, read or hash gives an empty string, never the hash of a part.
std::string md5OfFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    EVP_MD_CTX* d = EVP_MD_CTX_new();
    bool ok = d && EVP_DigestInit_ex(d, EVP_md5(), nullptr) == 1;
    std::vector<char> buf(1 << 16);
    while (ok) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        // A read broken off by a signal is tried again; only a return of 0 is the end of the file,
        // and any other error clears ok.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = EVP_DigestUpdate(d, buf.data(), static_cast<std::size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ok = ok && EVP_DigestFinal_ex(d, md, &len) == 1;
    EVP_MD_CTX_free(d);
    if (!ok) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, the high half first: 0x3f becomes "3f".
    for (unsigned int i = 0; i < len; ++i) (out += kHex[md[i] >> 4]) += kHex[md[i] & 15];
    return out;
}

// What a start or a new folder asks for: the title, the first parent's
// folder (the root when none is named) and the type.
struct Wanted {
    std::string title;
    std::string parentID;
    std::string mimeType;
};

std::optional<Wanted> parseWanted(const std::string& body) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(body).get(doc)) return std::nullopt;
    Wanted w;
    std::string_view v;
    if (doc["title"].get(v)) return std::nullopt;
    w.title = std::string(v);
    // The root is set first, so a missing or empty parents list, or one whose items have no string
    // id, leaves it in place.
    w.parentID = std::string(bl::kServices[GoogleDrive].rootID);
    simdjson::dom::array parents;
    if (!doc["parents"].get(parents))
        for (simdjson::dom::element p : parents)
            if (!p["id"].get(v)) {
                w.parentID = std::string(v);
                break;
            }
    if (!doc["mimeType"].get(v)) w.mimeType = std::string(v);
    return w;
}

// Used for a folder or file whose title is taken, both when an upload starts and when it is placed
// at the end. The same text stands in the inner item and in the outer error.
std::string conflict(const std::string& title) {
    std::string text = "A file titled '" + title + "' is in the folder already (the emulator keeps one of each title)";
    std::string item = JsonObject().str("domain", "global").str("reason", "conflict").str("message", text).done();
    return JsonObject()
        .raw("error", JsonObject().raw("errors", "[" + item + "]").num("code", 409).str("message", text).done())
        .done();
}

// The parent's id is taken as the caller gives it and decides isRoot. A folder always has the
// folder type; a file has the type passed in, or one derived from its name when that is empty.
std::string resource(Emulator::Impl& emu, const TreeEntry& e, const std::string& parentID, const std::string& mime) {
    const std::string id = emu.tree.idFor(GoogleDrive, e);
    const std::string base = emu.base();
    JsonObject o;
    o.str("kind", "drive#file")
        .str("id", id)
        .str("etag", emu.tree.revision(GoogleDrive, e))
        .str("selfLink", base + "/drive/v2/files/" + id)
        .str("title", e.name)
        .str("mimeType", e.isDir        ? kFolderMime
                         : mime.empty() ? mimeTypeFor(e.name)
                                        : mime)
        .str("modifiedDate", serviceDate(bl::kServices[GoogleDrive].dateStyle, e.mtime))
        .raw("parents", "[" +
                            JsonObject()
                                .str("kind", "drive#parentReference")
                                .str("id", parentID)
                                .boolean("isRoot", parentID == bl::kServices[GoogleDrive].rootID)
                                .done() +
                            "]");
    // Only files have content fields. The checksum is worked out anew by reading the whole file,
    // so each call costs time in proportion to its size.
    if (!e.isDir) {
        o.str("downloadUrl", base + "/drive/v2/files/" + id + "?alt=media&source=downloadUrl")
            .str("md5Checksum", md5OfFile(emu.tree.realPath(e.path)))
            .str("fileSize", std::to_string(e.size));
    }
    return o.done();
}

std::optional<std::uint64_t> number(std::string_view s) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be digits: "12x", "-1", an empty string and a number too large for 64
    // bits all give no value.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// "bytes A-B/TOTAL", "bytes A-B/*" or "bytes */TOTAL".
struct PieceRange {
    bool query = false;  // "*/TOTAL": where is the session?
    std::uint64_t first = 0;
    std::optional<std::uint64_t> total;
};

std::optional<PieceRange> parseContentRange(const std::string& h) {
    constexpr std::string_view unit = "bytes ";
    if (h.compare(0, unit.size(), unit) != 0) return std::nullopt;
    std::string_view rest = std::string_view(h).substr(unit.size());
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    PieceRange r;
    std::string_view span = rest.substr(0, slash), total = rest.substr(slash + 1);
    if (total != "*") {
        r.total = number(total);
        if (!r.total) return std::nullopt;
    }
    if (span == "*") {
        r.query = true;
        return r;
    }
    auto dash = span.find('-');
    auto first = dash == std::string_view::npos ? std::nullopt : number(span.substr(0, dash));
    if (!first) return std::nullopt;
    r.first = *first;
    return r;
}

void start(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    auto wanted = parseWanted(req.body);
    if (!wanted || !UploadStore::validName(wanted->title)) return emu.error(GoogleDrive, 400, res);
    auto folder = emu.tree.pathForId(GoogleDrive, wanted->parentID);
    if (!folder || folderOnDisk(emu.tree, *folder).empty()) return emu.error(GoogleDrive, 404, res, wanted->parentID);
    // The title is checked before a session is opened, so a refused start leaves none behind. A
    // file of that title may still appear during the upload, which is why progress places with
    // NameRule::Refuse.
    if (emu.tree.stat(FileTree::join(*folder, wanted->title))) return setJson(res, 409, conflict(wanted->title));
    auto session = emu.uploads.open(GoogleDrive);
    if (!session) return emu.error(GoogleDrive, 500, res);
    session->folder = *folder;
    session->name = wanted->title;
    // The header's type wins over the one in the metadata. When neither is given it stays empty,
    // and the reply at the end goes by the file's name.
    session->mimeType = req.has_header("X-Upload-Content-Type") ? req.get_header_value("X-Upload-Content-Type")
                                                                : wanted->mimeType;
    if (req.has_header("X-Upload-Content-Length"))
        session->total = number(req.get_header_value("X-Upload-Content-Length"));
    res.status = 200;
    // The client sends its pieces to this address, where the upload_id in the query is what makes
    // streamedUploadFor pick googleDrivePiece.
    res.set_header("Location", emu.base() + "/upload/drive/v2/files?uploadType=resumable&upload_id=" + session->id);
}

void createFolder(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    auto wanted = parseWanted(req.body);
    if (!wanted || !UploadStore::validName(wanted->title)) return emu.error(GoogleDrive, 400, res);
    // Files come by upload; only folders are made from their metadata alone.
    if (wanted->mimeType != kFolderMime) return emu.error(GoogleDrive, 400, res);
    auto folder = emu.tree.pathForId(GoogleDrive, wanted->parentID);
    std::string real = folder ? folderOnDisk(emu.tree, *folder) : std::string();
    if (real.empty()) return emu.error(GoogleDrive, 404, res, wanted->parentID);
    // mkdir makes the folder or fails in one step, so no separate test for the title is needed
    // first.
    if (::mkdir((real + "/" + wanted->title).c_str(), 0755) != 0) return setJson(res, 409, conflict(wanted->title));
    emu.tree.changed();
    auto e = emu.tree.stat(FileTree::join(*folder, wanted->title));
    if (!e) return emu.error(GoogleDrive, 500, res);
    setJson(res, 200, resource(emu, *e, wanted->parentID, kFolderMime));
}

// 308 with what the session holds, or the file once it is whole.
void progress(Emulator::Impl& emu, UploadSession& s, httplib::Response& res) {
    // An unknown total can never be reached, so such a session keeps getting 308. The Range names
    // the last byte held, so 100 bytes give "bytes=0-99", and with nothing held the header is left
    // out. A total of 0 passes at once and gives an empty file.
    if (!s.total || s.held < *s.total) {
        res.status = 308;
        if (s.held > 0) res.set_header("Range", "bytes=0-" + std::to_string(s.held - 1));
        return;
    }
    if (s.held > *s.total) return emu.error(GoogleDrive, 400, res);
    // The folder is looked up again, as it may have gone since the session started. This return
    // and the conflict below keep the session and its bytes, so the client can ask again.
    std::string real = folderOnDisk(emu.tree, s.folder);
    if (real.empty()) return emu.error(GoogleDrive, 404, res, s.folder);
    if (!UploadStore::place(s.file, real, s.name, NameRule::Refuse)) return setJson(res, 409, conflict(s.name));
    emu.tree.changed();
    auto e = emu.tree.stat(FileTree::join(s.folder, s.name));
    // The root's id comes from the service table, any other folder's from the tree; if the folder
    // is gone by now, the id is empty.
    std::string parentID = s.folder == "/" ? std::string(bl::kServices[GoogleDrive].rootID) : [&] {
        auto f = emu.tree.stat(s.folder);
        return f ? emu.tree.idFor(GoogleDrive, *f) : std::string();
    }();
    std::string mime = s.mimeType;
    // Only after the file is placed, since place needs the session's file. The caller's shared
    // pointer and lock keep s itself alive through this call.
    emu.uploads.drop(s.id);
    if (!e) return emu.error(GoogleDrive, 500, res);
    setJson(res, 200, resource(emu, *e, parentID, mime));
}

}  // namespace

void googleDrivePiece(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body) {
    if (!emu.authorized(GoogleDrive, req, res)) return;
    auto session = emu.uploads.find(GoogleDrive, req.get_param_value("upload_id"));
    if (!session) return emu.error(GoogleDrive, 404, res, req.get_param_value("upload_id"));
    // Declared after the session pointer, so it is released first, while the session still exists,
    // even when progress has dropped it from the store.
    std::lock_guard<std::mutex> busy(session->busy);
    std::uint64_t first = 0;
    if (req.has_header("Content-Range")) {
        auto range = parseContentRange(req.get_header_value("Content-Range"));
        if (!range) return emu.error(GoogleDrive, 400, res);
        if (range->total) session->total = range->total;
        // A query writes nothing, but it may finish the upload: if the total it brings equals what
        // is held, progress places the file.
        if (range->query) return progress(emu, *session, res);
        // A piece may go over bytes the session has, never leave a gap.
        if (range->first > session->held) {
            res.status = 308;
            if (session->held > 0) res.set_header("Range", "bytes=0-" + std::to_string(session->held - 1));
            return;
        }
        first = range->first;
    } else if (!session->total && body.length()) {
        session->total = body.length();
    }
    // Appending goes to the file's end, so the file is first cut back to where the piece begins.
    // With 300 bytes held, a piece of 150 starting at 200 cuts it to 200 and leaves 350. As first
    // is never above held, this does not stretch the file.
    if (::truncate(session->file.c_str(), static_cast<off_t>(first)) != 0) return emu.error(GoogleDrive, 500, res);
    // Set at once, so held still matches the shortened file if the open below fails.
    session->held = first;
    int fd = openForAppend(session->file);
    if (fd < 0) return emu.error(GoogleDrive, 500, res);
    std::uint64_t written = 0;
    body.toFile(fd, written);
    ::close(fd);
    // A cut or broken piece keeps what arrived: the client asks where to go on.
    session->held += written;
    // No reply is needed for a cut body because handleUpload hangs up. A piece that failed
    // otherwise goes on to progress, which tells the client how much is held.
    if (body.cut()) return;
    progress(emu, *session, res);
}

bool googleDriveUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    const std::string& p = req.path;
    if (p == "/upload/drive/v2/files" && req.method == "POST") {
        if (!emu.authorized(GoogleDrive, req, res)) return true;
        // The comma runs the error reply and then returns true, since the request counts as
        // handled although it was refused.
        if (req.get_param_value("uploadType") != "resumable") return emu.error(GoogleDrive, 400, res), true;
        start(emu, req, res);
        return true;
    }
    if (p == "/upload/drive/v2/files" && req.method == "DELETE") {
        if (!emu.authorized(GoogleDrive, req, res)) return true;
        auto session = emu.uploads.find(GoogleDrive, req.get_param_value("upload_id"));
        if (!session) return emu.error(GoogleDrive, 404, res, req.get_param_value("upload_id")), true;
        emu.uploads.drop(session->id);
        res.status = 499;  // Google's answer to a cancelled upload
        return true;
    }
    if (p == "/drive/v2/files" && req.method == "POST") {
        if (emu.authorized(GoogleDrive, req, res)) createFolder(emu, req, res);
        return true;
    }
    return false;
}

}  // namespace cloudemu

// Box's uploads, their preflight, and new folders (the shapes are in
// routes_box.cpp's head).
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cloudemu/sha1.h"
#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

// Answers Box's file uploads, upload preflights and folder creation out of the emulator's tree,
// replying with JSON made by the small builders at the top. Preflights and new folders come
// through boxUploadRoutes, while boxUpload pulls its own body through UploadBody into a file of
// the upload store and places it in the tree at the end. Each of the three is authorized first and
// turns the parent id into a tree entry with parentFolder before it touches the tree. Folders and
// files are put straight on disk, so emu.tree.changed() comes before the stat that feeds the
// reply.
std::string date(std::time_t t) { return serviceDate(bl::kServices[Box].dateStyle, t); }

// The context goes in as raw JSON, so it must be a finished value; when it is empty, context_info
// is left out altogether. The request_id is made from the status, so 409 gives "emu409".
std::string boxError(int status, const std::string& code, const std::string& text, const std::string& context = {}) {
    JsonObject o;
    o.str("type", "error").num("status", status).str("code", code);
    if (!context.empty()) o.raw("context_info", context);
    return o.str("message", text).str("request_id", "emu" + std::to_string(status)).done();
}

// The name in use, with the item that has it.
std::string nameInUse(Emulator::Impl& emu, const std::string& path) {
    // The item is looked up again here, after the caller met the conflict, so it may not be found;
    // the list then holds one empty object and the reply keeps its shape.
    auto e = emu.tree.stat(path);
    std::string conflict = e ? JsonObject()
                                   .str("type", e->isDir ? "folder" : "file")
                                   .str("id", emu.tree.idFor(Box, *e))
                                   .str("name", e->name)
                                   .done()
                             : std::string("{}");
    return boxError(409, "item_name_in_use", "Item with the same name already exists",
                    JsonObject().raw("conflicts", "[" + conflict + "]").done());
}

std::string mini(Emulator::Impl& emu, const TreeEntry& folder) {
    return JsonObject()
        .str("type", "folder")
        .str("id", emu.tree.idFor(Box, folder))
        .str("sequence_id", folder.path == "/" ? "" : "0")
        .str("etag", "0")
        .str("name", folder.path == "/" ? "All Files" : folder.name)
        .done();
}

// {"name","parent":{"id"}} of an upload's attributes, a preflight or a new folder.
struct Wanted {
    std::string name;
    std::string parentID;
    std::optional<std::uint64_t> size;
};

std::optional<Wanted> parseWanted(const std::string& body) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    // simdjson's get returns an error code, so a true condition means failure. A body that is
    // empty or not JSON ends here.
    if (parser.parse(body).get(doc)) return std::nullopt;
    Wanted w;
    std::string_view v;
    if (doc["name"].get(v)) return std::nullopt;
    // The view points into the parser's memory, which goes when this function returns, so the text
    // is copied out. The same holds for the parent id below.
    w.name = std::string(v);
    if (doc["parent"]["id"].get(v)) return std::nullopt;
    w.parentID = std::string(v);
    std::uint64_t size = 0;
    if (!doc["size"].get(size)) w.size = size;
    return w;
}

// The parent folder's entry, or none (404 filled in).
std::optional<TreeEntry> parentFolder(Emulator::Impl& emu, const std::string& id, httplib::Response& res) {
    auto path = emu.tree.pathForId(Box, id);
    // An id that is unknown, one whose path is gone and one that names a file all end in the same
    // 404. The reply is then complete, and the caller has only to return.
    auto e = path ? emu.tree.stat(*path) : std::nullopt;
    if (!e || !e->isDir) {
        setJson(res, 404, boxError(404, "not_found", "Not Found"));
        return std::nullopt;
    }
    return e;
}

void preflight(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    // The server does not read an OPTIONS body: what it left unread must not
    // be taken for the next request.
    res.set_header("Connection", "close");
    Wanted w;
    // A body that parses wins as a whole; otherwise both values come from the query, where a
    // missing parent_id means "0", the id of Box's root folder.
    if (auto parsed = parseWanted(req.body)) {
        w = *parsed;
    } else {
        w.name = req.get_param_value("name");
        w.parentID = req.has_param("parent_id") ? req.get_param_value("parent_id") : "0";
    }
    auto parent = parentFolder(emu, w.parentID, res);
    if (!parent) return;
    // The name is tested only when one was given, so a preflight without a name checks just the
    // parent.
    if (!w.name.empty() && emu.tree.stat(FileTree::join(parent->path, w.name)))
        return setJson(res, 409, nameInUse(emu, FileTree::join(parent->path, w.name)));
    setJson(res, 200,
            JsonObject().str("upload_url", emu.base() + "/api/2.0/files/content").null("upload_token").done());
}

void createFolder(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    auto w = parseWanted(req.body);
    if (!w || !UploadStore::validName(w->name))
        return setJson(res, 400, boxError(400, "bad_request", "The name or parent is missing or not valid"));
    auto parent = parentFolder(emu, w->parentID, res);
    if (!parent) return;
    const std::string path = FileTree::join(parent->path, w->name);
    // mkdir is itself the test for a taken name: it makes the folder or fails in one step, so no
    // other request can slip in between a check and the creation. It makes one level only, which
    // is enough because parentFolder has just found the parent.
    if (::mkdir((emu.tree.realPath(parent->path) + "/" + w->name).c_str(), 0755) != 0)
        return setJson(res, 409, nameInUse(emu, path));
    emu.tree.changed();
    auto e = emu.tree.stat(path);
    if (!e) return emu.error(Box, 500, res);
    setJson(res, 201,
            JsonObject()
                .str("type", "folder")
                .str("id", emu.tree.idFor(Box, *e))
                .str("sequence_id", "0")
                .str("etag", "0")
                .str("name", e->name)
                .str("created_at", date(e->mtime))
                .str("modified_at", date(e->mtime))
                .num("size", 0)
                .raw("parent", mini(emu, *parent))
                .raw("item_collection", JsonObject().num("total_count", 0).raw("entries", "[]").done())
                .done());
}

}  // namespace

void boxUpload(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body) {
    if (!emu.authorized(Box, req, res)) return;
    if (!req.is_multipart_form_data())
        return setJson(res, 400, boxError(400, "bad_request", "A multipart body is expected"));
    // The body goes to a file of the store first, because the name and parent are judged only once
    // the whole multipart body is in. Nothing shows in the tree until place succeeds.
    std::string file = emu.uploads.newFile();
    int fd = file.empty() ? -1 : openForAppend(file);
    if (fd < 0) return emu.error(Box, 500, res);
    std::uint64_t written = 0;
    std::map<std::string, std::string> fields;
    UploadBody::Outcome outcome = body.multipartToFile("file", fd, written, fields);
    ::close(fd);
    // Nothing of an upload that did not finish is kept.
    struct Remove {
        std::string path;
        ~Remove() { ::unlink(path.c_str()); }
    } cleanup{file};
    // A cut body gets no reply here, since handleUpload sees body.cut() and hangs up; any other
    // failure is answered with 400.
    if (outcome != UploadBody::Outcome::Complete)
        return outcome == UploadBody::Outcome::Cut
                   ? void()
                   : setJson(res, 400, boxError(400, "bad_request", "The upload could not be read"));
    // A form without an "attributes" field yields an empty string here, which does not parse, so
    // it gets the same 400 as broken JSON.
    auto w = parseWanted(fields["attributes"]);
    if (!w || !UploadStore::validName(w->name))
        return setJson(res, 400, boxError(400, "bad_request", "The attributes are missing or not valid"));
    auto parent = parentFolder(emu, w->parentID, res);
    if (!parent) return;
    const std::string path = FileTree::join(parent->path, w->name);
    // With NameRule::Refuse a file already there is left as it is, and the client gets 409 with
    // the item in the way.
    if (!UploadStore::place(file, emu.tree.realPath(parent->path), w->name, NameRule::Refuse))
        return setJson(res, 409, nameInUse(emu, path));
    emu.tree.changed();
    auto e = emu.tree.stat(path);
    if (!e) return emu.error(Box, 500, res);
    std::string entry = JsonObject()
                            .str("type", "file")
                            .str("id", emu.tree.idFor(Box, *e))
                            .str("sequence_id", "0")
                            .str("etag", "0")
                            .str("sha1", emu.tree.revision(Box, *e))
                            .str("name", e->name)
                            .num("size", static_cast<std::int64_t>(e->size))
                            .str("created_at", date(e->mtime))
                            .str("modified_at", date(e->mtime))
                            .raw("parent", mini(emu, *parent))
                            .done();
    // Box answers an upload with a collection, so even a single file is wrapped in a list with
    // total_count 1.
    setJson(res, 201, JsonObject().num("total_count", 1).raw("entries", "[" + entry + "]").done());
}

// True means the request was one of these and has its reply, also when authorized refused it and
// wrote the refusal itself. A POST to the content path is not handled here: streamedUploadFor
// sends it to boxUpload.
bool boxUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/api/2.0/files/content" && req.method == "OPTIONS") {
        if (emu.authorized(Box, req, res)) preflight(emu, req, res);
        return true;
    }
    if (req.path == "/2.0/folders" && req.method == "POST") {
        if (emu.authorized(Box, req, res)) createFolder(emu, req, res);
        return true;
    }
    return false;
}

}  // namespace cloudemu

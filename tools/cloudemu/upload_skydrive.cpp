// SkyDrive's uploads by name into a folder, and new folders (the shapes are
// in routes_skydrive.cpp's head).
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

// Stands as the owner's id in "from" and, after "folder.", as the root folder's id, so what
// createFolder sends as parent_id can come back through folderOf.
constexpr const char* kOwner = "8c8ce076ca27823f";

std::string skyError(const std::string& code, const std::string& text) {
    return JsonObject().raw("error", JsonObject().str("code", code).str("message", text).done()).done();
}

std::string taken(const std::string& name) {
    return skyError("resource_already_exists", "The resource '" + name + "' already exists.");
}

// A folder id as listings give them, the root's two forms included.
std::optional<TreeEntry> folderOf(Emulator::Impl& emu, const std::string& id) {
    // The root's full id is matched here and becomes "/"; other ids are looked up in the tree.
    auto path = id == std::string("folder.") + kOwner ? std::optional<std::string>("/")
                                                      : emu.tree.pathForId(SkyDrive, id);
    auto e = path ? emu.tree.stat(*path) : std::nullopt;
    // An unknown id, a path that is gone and an id of a plain file all end as nullopt, which both
    // callers answer with 404.
    if (!e || !e->isDir) return std::nullopt;
    return e;
}

void createFolder(Emulator::Impl& emu, const std::string& id, const httplib::Request& req, httplib::Response& res) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    std::string_view v;
    // Each get() yields an error code that counts as true on failure, so bad JSON, a missing name
    // or a name that is not a string stops here before v is read.
    if (parser.parse(req.body).get(doc) || doc["name"].get(v) || !UploadStore::validName(std::string(v)))
        return setJson(res, 400, skyError("request_body_invalid", "The request body is not valid."));
    // v points into the parser's memory; the copy gives the path and the answer a string of their
    // own.
    const std::string name(v);
    auto folder = folderOf(emu, id);
    if (!folder) return emu.error(SkyDrive, 404, res);
    // mkdir both tests and creates, so of two requests for one name at the same time only one can
    // succeed.
    if (::mkdir((emu.tree.realPath(folder->path) + "/" + name).c_str(), 0755) != 0)
        return setJson(res, 400, taken(name));
    emu.tree.changed();
    auto e = emu.tree.stat(FileTree::join(folder->path, name));
    if (!e) return emu.error(SkyDrive, 500, res);
    const std::string eid = emu.tree.idFor(SkyDrive, *e);
    const std::string parent = folder->path == "/" ? "folder." + std::string(kOwner)
                                                   : emu.tree.idFor(SkyDrive, *folder);
    const std::string when = serviceDate(bl::kServices[SkyDrive].dateStyle, e->mtime);
    setJson(res, 201,
            JsonObject()
                .str("id", eid)
                .raw("from", JsonObject().str("name", emu.options().userName).str("id", kOwner).done())
                .str("name", name)
                .null("description")
                .str("parent_id", parent)
                .num("size", 0)
                .str("upload_location", emu.base() + "/v5.0/" + eid + "/files/")
                .num("count", 0)
                .str("link", emu.base() + "/redir?resid=" + percentEncode(eid))
                .str("type", "folder")
                .str("created_time", when)
                .str("updated_time", when)
                .done());
}

}  // namespace

// Expects a path of the form /v5.0/<id>/files/<name>; the position of "/files/" is used without a
// test. For /v5.0/folder.x/files/a.txt, rest is "folder.x/files/a.txt", at is 8, and the name
// starts at 15.
void skyDriveUpload(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body) {
    if (!emu.authorized(SkyDrive, req, res)) return;
    const std::string rest = req.path.substr(6);
    const auto at = rest.rfind("/files/");
    const std::string id = rest.substr(0, at), name = rest.substr(at + 7);
    if (!UploadStore::validName(name))
        return setJson(res, 400, skyError("request_url_invalid", "The name of the file is not valid."));
    auto folder = folderOf(emu, id);
    if (!folder) return emu.error(SkyDrive, 404, res);
    const std::string mode = req.has_param("overwrite") ? req.get_param_value("overwrite") : "true";
    // Without the parameter, or with a value other than these two exact spellings, an existing
    // file is replaced. ChooseNewName turns a second "a.txt" into "a (2).txt".
    NameRule rule = mode == "false"           ? NameRule::Refuse
                    : mode == "ChooseNewName" ? NameRule::NumberFrom2
                                              : NameRule::Replace;
    // Refused before the bytes come when the name is taken already.
    if (rule == NameRule::Refuse && emu.tree.stat(FileTree::join(folder->path, name)))
        return setJson(res, 400, taken(name));
    // The bytes go to a file outside the tree first, so a broken transfer leaves an existing file
    // of that name as it was. An empty path means that the store could not make one.
    std::string file = emu.uploads.newFile();
    int fd = file.empty() ? -1 : openForAppend(file);
    if (fd < 0) return emu.error(SkyDrive, 500, res);
    std::uint64_t written = 0;
    UploadBody::Outcome outcome = body.toFile(fd, written);
    ::close(fd);
    // Removes the waiting file on every return below. After a successful place() the old path no
    // longer exists, so the unlink finds nothing to remove.
    struct Remove {
        std::string path;
        ~Remove() { ::unlink(path.c_str()); }
    } cleanup{file};
    // No answer is written for a cut transfer, but the cleanup still runs.
    if (outcome == UploadBody::Outcome::Cut) return;
    if (outcome == UploadBody::Outcome::Failed)
        return setJson(res, 400, skyError("request_body_invalid", "The upload could not be read."));
    // Under Refuse this tests the name again, in the same step as the move, since another request
    // may have taken it while the bytes came in.
    auto placed = UploadStore::place(file, emu.tree.realPath(folder->path), name, rule);
    if (!placed) return setJson(res, 400, taken(name));
    emu.tree.changed();
    // From here on *placed counts, not name: under ChooseNewName the two can differ, and the id
    // and the answer must describe the file that was really made.
    auto e = emu.tree.stat(FileTree::join(folder->path, *placed));
    if (!e) return emu.error(SkyDrive, 500, res);
    const std::string eid = emu.tree.idFor(SkyDrive, *e);
    setJson(res, 201,
            JsonObject()
                .str("id", eid)
                .str("name", *placed)
                .str("source", emu.base() + "/v5.0/" + eid + "/content")
                .done());
}

// Takes every POST below /v5.0/ as a new folder, with all that follows the six characters of the
// prefix as the parent's id. It returns true even when authorization fails, so the caller does not
// try other routes; false means that res was not touched.
bool skyDriveUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    if (req.method != "POST" || !startsWith(req.path, "/v5.0/")) return false;
    if (emu.authorized(SkyDrive, req, res)) createFolder(emu, req.path.substr(6), req, res);
    return true;
}

}  // namespace cloudemu

// Dropbox's uploads: pieces of a session that a commit names, and new
// folders (the shapes are in routes_dropbox.cpp's head).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

// Takes a Dropbox upload in pieces and turns the finished session into a file, and makes folders
// on request. dropboxChunk opens a session when no upload_id is given and appends each piece to
// the session's file, keeping session->held equal to the bytes stored. The commit then names the
// target path, places that file in the tree and drops the session. Both hold session->busy while
// they work, so pieces and the commit of one session take turns.
std::string message(const std::string& text) { return JsonObject().str("error", text).done(); }

std::string sessionReply(const UploadSession& s) {
    return JsonObject()
        .str("upload_id", s.id)
        .num("offset", static_cast<std::int64_t>(s.held))
        .str("expires", serviceDate(bl::kServices[Dropbox].dateStyle, s.expires))
        .done();
}

// A form value of the body, or of the query.
std::string formValue(const httplib::Request& req, const std::map<std::string, std::string>& form,
                      const std::string& key) {
    // The body wins over the query. A key in neither gives an empty string, which is how the
    // commit's flags get their defaults.
    auto it = form.find(key);
    return it != form.end() ? it->second : req.get_param_value(key.c_str());
}

// The folder that is to hold `path`, made with its parents when missing, as
// Dropbox does; empty when a file stands in the way.
std::string makeParents(Emulator::Impl& emu, const std::string& path) {
    std::string parent = FileTree::parentOf(path);
    std::string real = emu.tree.realPath(parent);
    if (real.empty()) return {};
    std::error_code ec;
    // The error code is not looked at, because folderOnDisk decides: whatever went wrong, the
    // parent either is a folder of the tree now or the result is empty. For "/a/b/c.txt" the
    // parent is "/a/b", and "/a" is made on the way.
    std::filesystem::create_directories(real, ec);
    return folderOnDisk(emu.tree, parent);
}

void commit(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    // The prefix is cut without its last slash, so the path keeps a leading one:
    // ".../dropbox/a/b.txt" gives "/a/b.txt", and the name below is "b.txt".
    std::string path = req.path.substr(std::string("/1/commit_chunked_upload/dropbox").size());
    auto form = parseForm(req.body);
    auto session = emu.uploads.find(Dropbox, formValue(req, form, "upload_id"));
    if (!session) return setJson(res, 400, message("Invalid upload_id"));
    std::string name = path.substr(path.rfind('/') + 1);
    if (path.empty() || !UploadStore::validName(name)) return setJson(res, 400, message("Invalid path"));
    std::lock_guard<std::mutex> busy(session->busy);
    std::string folder = makeParents(emu, path);
    if (folder.empty()) return setJson(res, 403, message("Cannot create parent folders of '" + path + "'"));
    const bool overwrite = formValue(req, form, "overwrite") != "false";
    const bool autorename = formValue(req, form, "autorename") != "false";
    // Anything but the word "false" counts as true, a missing flag included. So the default is to
    // replace, overwrite=false alone numbers the new file, and both flags false refuse a taken
    // name.
    NameRule rule = overwrite ? NameRule::Replace : autorename ? NameRule::NumberFrom1 : NameRule::Refuse;
    auto placed = UploadStore::place(session->file, folder, name, rule);
    if (!placed) return setJson(res, 409, message("A file already exists at path '" + path + "'"));
    emu.tree.changed();
    // The session's bytes are the file's now.
    emu.uploads.drop(session->id);
    // The entry is looked up under the name that place returned, which may differ from the one
    // asked for when the file was numbered.
    auto e = emu.tree.stat(FileTree::join(FileTree::parentOf(path), *placed));
    if (!e) return emu.error(Dropbox, 500, res);
    setJson(res, 200, dropboxMetadata(emu.tree, *e).done());
}

void createFolder(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    auto form = parseForm(req.body);
    std::string path = formValue(req, form, "path");
    // A path without its leading slash gets one, so "a/b" becomes "/a/b"; an empty path becomes
    // "/", whose name part is empty.
    if (path.empty() || path[0] != '/') path = "/" + path;
    std::string name = path.substr(path.rfind('/') + 1);
    if (!UploadStore::validName(name)) return setJson(res, 400, message("Invalid path"));
    if (emu.tree.stat(path)) return setJson(res, 403, message("at path '" + path + "' already exists"));
    std::string folder = makeParents(emu, path);
    // mkdir also fails when the name was taken after the stat above, and the reply is then the
    // same as for a folder found there at once.
    if (folder.empty() || ::mkdir((folder + "/" + name).c_str(), 0755) != 0)
        return setJson(res, 403, message("at path '" + path + "' already exists"));
    emu.tree.changed();
    auto e = emu.tree.stat(path);
    if (!e) return emu.error(Dropbox, 500, res);
    setJson(res, 200, dropboxMetadata(emu.tree, *e).done());
}

}  // namespace

void dropboxChunk(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body) {
    if (!emu.authorized(Dropbox, req, res)) return;
    std::shared_ptr<UploadSession> session;
    if (req.has_param("upload_id")) {
        session = emu.uploads.find(Dropbox, req.get_param_value("upload_id"));
        if (!session) return setJson(res, 404, message("Unknown upload_id"));
    } else {
        session = emu.uploads.open(Dropbox);
        if (!session) return emu.error(Dropbox, 500, res);
    }
    // Held from the offset check to the update of held, so two pieces sent at once cannot both
    // pass the check and then mix their bytes.
    std::lock_guard<std::mutex> busy(session->busy);
    // The offset is optional, and without it the piece goes at the end. With 4096 bytes held,
    // offset=0 is answered with 400 and offset 4096, and the file is not touched.
    if (req.has_param("offset") && req.get_param_value("offset") != std::to_string(session->held)) {
        // Where the session really is: the client resumes from there.
        return setJson(
            res, 400,
            JsonObject().str("upload_id", session->id).num("offset", static_cast<std::int64_t>(session->held)).done());
    }
    int fd = openForAppend(session->file);
    if (fd < 0) return emu.error(Dropbox, 500, res);
    std::uint64_t written = 0;
    UploadBody::Outcome outcome = body.toFile(fd, written);
    ::close(fd);
    // What arrived stays, a cut piece's part too: the client resumes from it.
    session->held += written;
    // Only a failed read is answered with 400. A cut piece falls through to the reply below, which
    // is never sent because handleUpload hangs up.
    if (outcome == UploadBody::Outcome::Failed)
        return setJson(
            res, 400,
            JsonObject().str("upload_id", session->id).num("offset", static_cast<std::int64_t>(session->held)).done());
    setJson(res, 200, sessionReply(*session));
}

bool dropboxUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    if (req.method != "POST") return false;
    // The prefix ends in a slash here, so the commit can rely on a path that starts with one.
    if (startsWith(req.path, "/1/commit_chunked_upload/dropbox/")) {
        if (emu.authorized(Dropbox, req, res)) commit(emu, req, res);
        return true;
    }
    if (req.path == "/1/fileops/create_folder") {
        if (emu.authorized(Dropbox, req, res)) createFolder(emu, req, res);
        return true;
    }
    return false;
}

}  // namespace cloudemu

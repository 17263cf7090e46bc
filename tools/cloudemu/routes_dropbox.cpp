// Dropbox: items addressed by path under /1/, metadata with the folder's
// contents and a hash that answers 304 when nothing changed.
//
// Uploads (upload_dropbox.cpp), in pieces of one session:
//   PUT /1/chunked_upload[?upload_id=ID&offset=N], body the piece ->
//     200 {"upload_id","offset": bytes the session holds,"expires"}; an
//     offset other than what the session holds -> 400 {"upload_id","offset"}
//     with the true one, the piece not taken; an unknown session -> 404.
//   POST /1/commit_chunked_upload/dropbox/PATH, form upload_id=ID
//     [&overwrite=true|false][&autorename=true|false] -> 200 the file's
//     metadata as /1/metadata gives it. overwrite=false on a taken name
//     gives "name (1).ext", "name (2).ext"... unless autorename=false,
//     which is 409 with nothing written. Missing parents are made.
//   POST /1/fileops/create_folder, form root=dropbox&path=/X -> 200 the
//     folder's metadata; 403 when something is there already.
#include "cloudemu/search_routes.h"
#include "cloudemu/service_routes.h"
#include "cloudemu/sha1.h"
#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

std::string date(std::time_t t) { return serviceDate(bl::kServices[Dropbox].dateStyle, t); }

class DropboxRoutes final : public ServiceRoutes {
public:
    std::string_view authorizePath() const override { return "/1/oauth2/authorize"; }
    std::string_view tokenPath() const override { return "/1/oauth2/token"; }
    std::string_view accountPath() const override { return "/1/account/info"; }
    bool ownsPath(const std::string& p) const override { return startsWith(p, "/1/"); }

    bool route(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, bool drop) const override {
        const std::string& p = req.path;
        const std::string& m = req.method;
        if (dropboxSearch(emu, req, res)) return true;
        if (dropboxUploadRoutes(emu, req, res)) return true;
        if (startsWith(p, "/1/metadata/dropbox") && m == "GET") {
            if (emu.authorized(Dropbox, req, res)) metadata(emu, req, res);
            return true;
        }
        if (startsWith(p, "/1/files/dropbox") && m == "GET") {
            if (emu.authorized(Dropbox, req, res)) emu.content(Dropbox, p.substr(16), req, res, drop);
            return true;
        }
        if (startsWith(p, "/1/shares/dropbox") && m == "POST") {
            if (emu.authorized(Dropbox, req, res)) share(emu, p.substr(17), res);
            return true;
        }
        return false;
    }

    std::string errorBody(int status, const std::string& message, const std::string& what) const override {
        return JsonObject()
            .str("error", status == 401   ? "The given OAuth 2 access token doesn't exist or has expired."
                          : status == 404 ? "Path '" + what + "' not found"
                                          : message)
            .done();
    }

    void tokenReply(JsonObject& o, const TokenStore::Tokens& issued, const AccountHolder& holder, bool) const override {
        o.str("access_token", issued.access).str("token_type", "bearer").str("uid", std::to_string(holder.dropboxUid));
    }

    void accountReply(JsonObject& o, const AccountHolder& holder, const Emulator::Impl& emu) const override {
        // The uid is a number here, not a text.
        o.str("referral_link", emu.base() + "/referrals/emu")
            .str("display_name", holder.name)
            .num("uid", holder.dropboxUid)
            .str("country", "US")
            .raw("quota_info", JsonObject().num("shared", 0).num("quota", 2147483648LL).num("normal", 0).done())
            .str("email", holder.email);
    }

    void contentHeaders(const Emulator::Impl& emu, const TreeEntry& e, httplib::Response& res) const override {
        res.set_header("x-dropbox-metadata", JsonObject()
                                                 .str("size", humanSize(e.size))
                                                 .str("rev", emu.tree.revision(Dropbox, e))
                                                 .num("bytes", static_cast<std::int64_t>(e.size))
                                                 .str("modified", date(e.mtime))
                                                 .str("path", e.path)
                                                 .boolean("is_dir", false)
                                                 .str("mime_type", mimeTypeFor(e.name))
                                                 .done());
    }

private:
    static void metadata(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
        FileTree& tree = emu.tree;
        std::string path = req.path.substr(std::string("/1/metadata/dropbox").size());
        if (path.empty()) path = "/";
        auto self = tree.stat(path);
        if (!self) return emu.error(Dropbox, 404, res, path);
        auto describe = [&](const TreeEntry& e) { return dropboxMetadata(tree, e); };
        if (!self->isDir || req.get_param_value("list") == "false") return setJson(res, 200, describe(*self).done());
        auto listed = tree.entries(self->path, true);
        if (!listed) return emu.error(Dropbox, 404, res, path);
        const auto& entries = *listed;
        tree.release(listed);  // read afresh for every listing, never for a later page
        std::string hash = FileTree::folderHash(self->path, entries);
        if (req.has_param("hash") && req.get_param_value("hash") == hash) {
            res.status = 304;  // unchanged since the hash the client holds
            return;
        }
        std::size_t limit = paramSize(req, "file_limit", 10000, 25000);
        if (entries.size() > limit) {
            // Dropbox does not page metadata: a folder over the limit is refused.
            return setJson(res, 406, JsonObject().str("error", "Too many files would be returned.").done());
        }
        JsonArray contents;
        for (const auto& e : entries) contents.raw(describe(e).done());
        JsonObject o = describe(*self);
        o.str("hash", hash).raw("contents", contents.done());
        setJson(res, 200, o.done());
    }

    static void share(Emulator::Impl& emu, const std::string& rawPath, httplib::Response& res) {
        std::string path = rawPath.empty() ? "/" : rawPath;
        auto self = emu.tree.stat(path);
        if (!self) return emu.error(Dropbox, 404, res, path);
        std::string key = emu.tree.revision(Dropbox, *self);
        setJson(
            res, 200,
            JsonObject()
                .str("url", emu.base() + "/s/" + key + "/" + percentEncode(self->name.empty() ? "Dropbox" : self->name))
                .str("expires", "Tue, 01 Jan 2030 00:00:00 +0000")
                .done());
    }
};

}  // namespace

JsonObject dropboxMetadata(const FileTree& tree, const TreeEntry& e) {
    JsonObject o;
    o.str("size", humanSize(e.size))
        .str("rev", tree.revision(Dropbox, e))
        .boolean("thumb_exists", false)
        .num("bytes", static_cast<std::int64_t>(e.size))
        .str("modified", date(e.mtime));
    if (!e.isDir) o.str("client_mtime", date(e.mtime));
    o.str("path", e.path)
        .boolean("is_dir", e.isDir)
        .str("icon", e.isDir ? "folder" : "page_white")
        .str("root", "dropbox");
    if (!e.isDir) o.str("mime_type", mimeTypeFor(e.name));
    o.num("revision", static_cast<std::int64_t>(fnv1a(tree.revision(Dropbox, e)) % 100000));
    return o;
}

const ServiceRoutes& dropboxRoutes() {
    static const DropboxRoutes routes;
    return routes;
}

}  // namespace cloudemu

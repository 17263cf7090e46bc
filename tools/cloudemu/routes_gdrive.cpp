// Google Drive: items addressed by key under /drive/v2/, listings asked for
// with a query on the parent, partial replies of the fields asked for, and
// pages followed by a token.
//
// Uploads (upload_gdrive.cpp), resumable:
//   POST /upload/drive/v2/files?uploadType=resumable, JSON {"title",
//     "parents":[{"id"}] (the root when none), "mimeType"}, headers
//     X-Upload-Content-Length and X-Upload-Content-Type (both optional) ->
//     200, empty body, Location: BASE/upload/drive/v2/files?uploadType=
//     resumable&upload_id=ID.
//   PUT of that address, the bytes as body: without Content-Range the whole
//     file; "Content-Range: bytes A-B/TOTAL" (or A-B/*) a piece from A (A
//     at most what the session holds); "bytes */TOTAL" with no body asks
//     where the session is. Incomplete -> 308 with "Range: bytes=0-(N-1)"
//     (no Range while it holds nothing); complete -> 200 the file resource
//     (kind, id, etag, selfLink, title, mimeType, modifiedDate, parents,
//     downloadUrl, md5Checksum, fileSize as a text).
//   DELETE of that address -> 499, the session and its bytes gone.
//   POST /drive/v2/files, JSON {"title","mimeType":
//     "application/vnd.google-apps.folder","parents":[{"id"}]} -> 200 the
//     folder resource.
// Drive keeps two files of one title; this tree is a folder on disk and
// cannot, so a title taken in the folder (at the start or when the last
// byte comes) is 409 with reason "conflict", the session kept.
#include <algorithm>

#include "cloudemu/search_routes.h"
#include "cloudemu/service_routes.h"
#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

constexpr const char* kFolderMime = "application/vnd.google-apps.folder";

std::string date(std::time_t t) { return serviceDate(bl::kServices[GoogleDrive].dateStyle, t); }

// Google's partial replies: "items(a,b),nextPageToken" -> the item fields
// and the top-level fields asked for.
struct GoogleFields {
    bool all = true;
    std::vector<std::string> top;
    std::vector<std::string> item;
    bool wantsTop(const std::string& f) const { return all || std::find(top.begin(), top.end(), f) != top.end(); }
    bool wantsItem(const std::string& f) const {
        return all || item.empty() || std::find(item.begin(), item.end(), f) != item.end();
    }
};

GoogleFields parseFields(const std::string& fieldList, const std::string& container) {
    GoogleFields g;
    if (fieldList.empty()) return g;
    g.all = false;
    std::size_t i = 0;
    while (i < fieldList.size()) {
        std::size_t j = i;
        while (j < fieldList.size() && fieldList[j] != ',' && fieldList[j] != '(') ++j;
        std::string name = fieldList.substr(i, j - i);
        if (j < fieldList.size() && fieldList[j] == '(') {
            std::size_t close = fieldList.find(')', j);
            if (close == std::string::npos) close = fieldList.size();
            std::string inner = fieldList.substr(j + 1, close - j - 1);
            std::size_t a = 0;
            while (a <= inner.size()) {
                std::size_t b = inner.find(',', a);
                if (b == std::string::npos) b = inner.size();
                if (b > a) (name == container ? g.item : g.top).push_back(inner.substr(a, b - a));
                a = b + 1;
            }
            j = close + 1;
        }
        if (!name.empty()) g.top.push_back(name);
        i = j + 1;
    }
    return g;
}

std::string googleItem(const FileTree& tree, const TreeEntry& e, const GoogleFields& f, const std::string& base) {
    std::string id = tree.idFor(GoogleDrive, e);
    JsonObject o;
    auto want = [&](const char* k) { return f.wantsItem(k); };
    if (want("kind")) o.str("kind", "drive#file");
    if (want("id")) o.str("id", id);
    if (want("etag")) o.str("etag", tree.revision(GoogleDrive, e));
    if (want("selfLink")) o.str("selfLink", base + "/drive/v2/files/" + id);
    if (want("alternateLink"))
        o.str("alternateLink", e.isDir ? base + "/folderview?id=" + id + "&usp=drivesdk"
                                       : base + "/file/d/" + id + "/edit?usp=drivesdk");
    if (want("title")) o.str("title", e.name);
    if (want("mimeType")) o.str("mimeType", e.isDir ? kFolderMime : mimeTypeFor(e.name));
    if (want("modifiedDate")) o.str("modifiedDate", date(e.mtime));
    if (!e.isDir && want("downloadUrl"))
        o.str("downloadUrl", base + "/drive/v2/files/" + id + "?alt=media&source=downloadUrl");
    if (!e.isDir && want("fileSize")) o.str("fileSize", std::to_string(e.size));  // a text, as Google sends it
    return o.done();
}

class GoogleDriveRoutes final : public ServiceRoutes {
public:
    std::string_view authorizePath() const override { return "/o/oauth2/auth"; }
    std::string_view tokenPath() const override { return "/o/oauth2/token"; }
    std::string_view accountPath() const override { return "/oauth2/v2/userinfo"; }
    bool ownsPath(const std::string& p) const override {
        return startsWith(p, "/o/oauth2/") || startsWith(p, "/oauth2/v2/") || startsWith(p, "/drive/v2/") ||
               startsWith(p, "/upload/drive/v2/");
    }

    bool route(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, bool drop) const override {
        const std::string& p = req.path;
        if (googleDriveSearch(emu, req, res)) return true;
        if (googleDriveUploadRoutes(emu, req, res)) return true;
        if (p == "/drive/v2/files" && req.method == "GET") {
            if (emu.authorized(GoogleDrive, req, res)) list(emu, req, res);
            return true;
        }
        if (startsWith(p, "/drive/v2/files/") && req.method == "GET") {
            if (emu.authorized(GoogleDrive, req, res) && !googleDriveParents(emu, p.substr(16), req, res))
                file(emu, p.substr(16), req, res, drop);
            return true;
        }
        return false;
    }

    std::string errorBody(int status, const std::string& message, const std::string& what) const override {
        std::string reason = status == 401 ? "authError" : status == 404 ? "notFound" : "backendError";
        std::string text = status == 401 ? "Invalid Credentials" : status == 404 ? "File not found: " + what : message;
        std::string item = JsonObject().str("domain", "global").str("reason", reason).str("message", text).done();
        return JsonObject()
            .raw("error", JsonObject().raw("errors", "[" + item + "]").num("code", status).str("message", text).done())
            .done();
    }

    void tokenReply(JsonObject& o, const TokenStore::Tokens& issued, const AccountHolder&,
                    bool sendRefresh) const override {
        o.str("access_token", issued.access)
            .str("token_type", "Bearer")
            .num("expires_in", static_cast<std::int64_t>(issued.expiresIn));
        if (sendRefresh) o.str("refresh_token", issued.refresh);
    }

    void accountReply(JsonObject& o, const AccountHolder& holder, const Emulator::Impl&) const override {
        o.str("id", holder.other ? "209876543210987654321" : "109876543210987654321")
            .str("email", holder.email)
            .boolean("verified_email", true)
            .str("name", holder.name)
            .str("given_name", holder.firstName())
            .str("family_name", holder.lastName())
            .str("locale", "en");
    }

private:
    static void list(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
        FileTree& tree = emu.tree;
        // q: "<id>" in parents and not trashed (single or double quotes).
        std::string q = req.get_param_value("q");
        std::size_t open = q.find_first_of("'\"");
        std::size_t close = open == std::string::npos ? open : q.find(q[open], open + 1);
        if (open == std::string::npos || close == std::string::npos ||
            q.find("in parents", close) == std::string::npos) {
            return emu.error(GoogleDrive, 400, res);
        }
        auto path = tree.pathForId(GoogleDrive, q.substr(open + 1, close - open - 1));
        auto self = path ? tree.stat(*path) : std::nullopt;
        if (!self || !self->isDir) return emu.error(GoogleDrive, 404, res, q.substr(open + 1, close - open - 1));
        std::size_t limit = std::max<std::size_t>(1, paramSize(req, "maxResults", 100, 1000));
        std::size_t offset = 0;
        if (req.has_param("pageToken")) {
            std::string t = req.get_param_value("pageToken");
            if (t.rfind("p", 0) == 0) offset = static_cast<std::size_t>(std::atoll(t.c_str() + 1));
        }
        auto listed = tree.entries(self->path, !req.has_param("pageToken"));
        if (!listed) return emu.error(GoogleDrive, 404, res, q.substr(open + 1, close - open - 1));
        const auto& entries = *listed;
        GoogleFields fields = parseFields(req.get_param_value("fields"), "items");
        JsonArray items;
        const std::string base = emu.base();
        for (std::size_t i = offset; i < entries.size() && i < offset + limit; ++i) {
            std::string item = googleItem(tree, entries[i], fields, base);
            if (i == offset) items.reserve((item.size() + 16) * std::min(limit, entries.size() - offset));
            items.raw(item);
        }
        JsonObject o;
        if (fields.wantsTop("kind")) o.str("kind", "drive#fileList");
        if (fields.wantsTop("etag")) o.str("etag", "\"" + tree.readingHash(self->path, listed).substr(0, 20) + "\"");
        if (offset + limit < entries.size()) {
            std::string token = "p" + std::to_string(offset + limit);
            if (fields.wantsTop("nextPageToken")) o.str("nextPageToken", token);
            if (fields.wantsTop("nextLink")) o.str("nextLink", emu.base() + "/drive/v2/files?pageToken=" + token);
        }
        if (fields.wantsTop("items")) o.raw("items", items.done());
        if (offset + limit >= entries.size()) tree.release(listed);
        setJson(res, 200, o.done());
    }

    static void file(Emulator::Impl& emu, const std::string& id, const httplib::Request& req, httplib::Response& res,
                     bool drop) {
        auto path = emu.tree.pathForId(GoogleDrive, id);
        auto self = path ? emu.tree.stat(*path) : std::nullopt;
        if (!self) return emu.error(GoogleDrive, 404, res, id);
        if (req.get_param_value("alt") == "media") {
            if (self->isDir) return emu.error(GoogleDrive, 400, res);
            return emu.content(GoogleDrive, self->path, req, res, drop);
        }
        GoogleFields fields = parseFields(req.get_param_value("fields"), "");
        GoogleFields item;
        item.all = fields.all;
        item.item = fields.top;
        setJson(res, 200, googleItem(emu.tree, *self, item, emu.base()));
    }
};

}  // namespace

const ServiceRoutes& googleDriveRoutes() {
    static const GoogleDriveRoutes routes;
    return routes;
}

}  // namespace cloudemu

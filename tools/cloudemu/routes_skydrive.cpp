// SkyDrive: items addressed by resource id under /v5.0/ (the root's holds a
// slash), pages followed by a complete link, and the desktop redirect page
// on the sign-in host.
//
// Uploads (upload_skydrive.cpp):
//   PUT /v5.0/FOLDER_ID/files/NAME (NAME percent-encoded; FOLDER_ID may be
//     me/skydrive), the bytes as body -> 201 {"id":"file....","name",
//     "source"}. A taken name: overwrite=false -> 400 {"error":{"code":
//     "resource_already_exists","message"}}; overwrite=ChooseNewName ->
//     "name (2).ext", "name (3).ext"...; otherwise (true, the default) the
//     file there is replaced.
//   POST /v5.0/FOLDER_ID, JSON {"name"} -> 201 the folder (id, name,
//     parent_id, type "folder", upload_location...); 400
//     resource_already_exists when taken.
#include <algorithm>
#include <memory>

#include "cloudemu/search_routes.h"
#include "cloudemu/service_routes.h"
#include "cloudemu/sha1.h"
#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

constexpr const char* kOwner = "8c8ce076ca27823f";

std::string date(std::time_t t) { return serviceDate(bl::kServices[SkyDrive].dateStyle, t); }

class SkyDriveRoutes final : public ServiceRoutes {
public:
    std::string_view authorizePath() const override { return "/oauth20_authorize.srf"; }
    std::string_view tokenPath() const override { return "/oauth20_token.srf"; }
    std::string_view accountPath() const override { return "/v5.0/me"; }
    bool ownsPath(const std::string& p) const override { return startsWith(p, "/oauth20_") || startsWith(p, "/v5.0/"); }

    bool route(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, bool drop) const override {
        const std::string& p = req.path;
        if (p == bl::kServices[SkyDrive].redirectPath) {
            res.set_content("<!DOCTYPE html><html><head><title>SkyDrive</title></head><body></body></html>",
                            "text/html");
            return true;
        }
        if (skyDriveSearch(emu, req, res)) return true;
        if (skyDriveUploadRoutes(emu, req, res)) return true;
        // The id may hold a slash ("me/skydrive").
        if (!startsWith(p, "/v5.0/") || req.method != "GET") return false;
        std::string rest = p.substr(6);
        for (const char* suffix : {"/files", "/content", "/shared_read_link"}) {
            if (!endsWith(rest, suffix)) continue;
            if (!emu.authorized(SkyDrive, req, res)) return true;
            std::string id = rest.substr(0, rest.size() - std::char_traits<char>::length(suffix));
            std::string s = suffix;
            if (s == "/files") {
                files(emu, id, req, res, drop);
            } else if (s == "/content") {
                auto path = emu.tree.pathForId(SkyDrive, id);
                if (!path) return false;
                emu.content(SkyDrive, *path, req, res, drop);
            } else {
                link(emu, id, res);
            }
            return true;
        }
        return skyDriveItem(emu, rest, req, res);
    }

    std::string errorBody(int status, const std::string& message, const std::string&) const override {
        return JsonObject()
            .raw("error", JsonObject()
                              .str("code", status == 401   ? "request_token_expired"
                                           : status == 404 ? "resource_not_found"
                                                           : "server_internal_error")
                              .str("message", status == 401   ? "The provided access token has expired."
                                              : status == 404 ? "The resource could not be found."
                                                              : message)
                              .done())
            .done();
    }

    void tokenReply(JsonObject& o, const TokenStore::Tokens& issued, const AccountHolder&, bool) const override {
        o.str("token_type", "bearer")
            .num("expires_in", static_cast<std::int64_t>(issued.expiresIn))
            .str("scope", "wl.basic wl.emails wl.offline_access wl.skydrive")
            .str("access_token", issued.access)
            .str("refresh_token", issued.refresh)
            .str("user_id", kOwner);
    }

    void accountReply(JsonObject& o, const AccountHolder& holder, const Emulator::Impl& emu) const override {
        const std::string id = holder.other ? "3c8ce076ca27823f" : kOwner;
        o.str("id", id)
            .str("name", holder.name)
            .str("first_name", holder.firstName())
            .str("last_name", holder.lastName())
            .str("link", emu.base() + "/cid-" + id)
            .str("gender", "")
            .raw("emails", JsonObject()
                               .str("preferred", holder.email)
                               .str("account", holder.email)
                               .null("personal")
                               .null("business")
                               .done())
            .str("locale", "en_US")
            .str("updated_time", "2013-01-14T19:08:48+0000");
    }

private:
    // A listing's entries as the reply writes them, each with the fields
    // that are the same for all of them worked out once.
    struct FilesReply {
        const FileTree* tree;
        FileTree::Entries entries;
        std::size_t offset, end;
        std::string base, parent, from, shared, tail;
        JsonObject o;  // reused for every entry, its room kept

        // Entry i, after a comma unless it is the first.
        void write(std::string& out, std::size_t i) {
            const TreeEntry& e = (*entries)[i];
            const std::string eid = tree->idFor(SkyDrive, e);
            const std::string when = date(e.mtime);
            const std::string at = base + "/v5.0/" + eid;
            o.clear();
            o.str("id", eid)
                .raw("from", from)
                .str("name", e.name)
                .null("description")
                .str("parent_id", parent)
                .num("size", static_cast<std::int64_t>(e.size))
                .str("upload_location", at + (e.isDir ? "/files/" : "/content/"))
                .num("comments_count", 0)
                .boolean("comments_enabled", false)
                .boolean("is_embeddable", true);
            if (e.isDir) o.num("count", static_cast<std::int64_t>(tree->list(e.path).size()));
            else o.str("source", at + "/content");
            o.str("link", base + "/redir?resid=" + percentEncode(eid))
                .str("type", e.isDir ? "folder" : "file")
                .raw("shared_with", shared)
                .str("created_time", when)
                .str("updated_time", when)
                .str("client_updated_time", when);
            if (i != offset) out += ',';
            o.appendTo(out);
        }
    };

    // Replies of more entries than this are sent as they are written, a
    // batch at a time, never held whole: a folder of a hundred thousand
    // entries is some 75 MB of reply.
    static constexpr std::size_t kStreamedEntries = 1000;

    static void files(Emulator::Impl& emu, const std::string& id, const httplib::Request& req, httplib::Response& res,
                      bool drop) {
        FileTree& tree = emu.tree;
        auto path = tree.pathForId(SkyDrive, id);
        auto self = path ? tree.stat(*path) : std::nullopt;
        if (!self || !self->isDir) return emu.error(SkyDrive, 404, res);
        std::size_t offset = paramSize(req, "offset", 0, SIZE_MAX);
        auto listed = tree.entries(self->path, offset == 0);
        if (!listed) return emu.error(SkyDrive, 404, res);
        const std::size_t count = listed->size();
        std::size_t limit = paramSize(req, "limit", SIZE_MAX, SIZE_MAX);
        auto reply = std::make_shared<FilesReply>();
        reply->tree = &tree;
        reply->entries = listed;
        reply->offset = offset;
        reply->end = offset >= count ? offset : offset + std::min(limit, count - offset);
        reply->base = emu.base();
        reply->parent = self->path == "/" ? "folder." + std::string(kOwner) : tree.idFor(SkyDrive, *self);
        reply->from = JsonObject().str("name", emu.options().userName).str("id", kOwner).done();
        reply->shared = JsonObject().str("access", "Just me").done();
        reply->tail = "]";
        if (limit != SIZE_MAX && offset + limit < count) {
            std::string next = reply->base + "/v5.0/" + id + "/files?limit=" + std::to_string(limit) +
                               "&offset=" + std::to_string(offset + limit);
            reply->tail += ",\"paging\":" + JsonObject().str("next", next).done();
        }
        reply->tail += '}';
        // The last page's reading is not needed again; the reply keeps its own.
        if (reply->end >= count) tree.release(listed);
        res.status = 200;
        // A reply cut midway or rewritten by a test is one text.
        if (reply->end - offset > kStreamedEntries && !drop && !emu.rewrites()) {
            res.set_chunked_content_provider("application/json",
                                             [reply, next = offset](std::size_t, httplib::DataSink& sink) mutable {
                                                 std::string batch = next == reply->offset ? "{\"data\":[" : "";
                                                 for (std::size_t n = 0; next < reply->end && n < kStreamedEntries; ++n)
                                                     reply->write(batch, next++);
                                                 if (next == reply->end) batch += reply->tail;
                                                 if (!sink.write(batch.data(), batch.size())) return false;
                                                 if (next == reply->end) sink.done();
                                                 return true;
                                             });
            return;
        }
        std::string text = "{\"data\":[";
        for (std::size_t i = offset; i < reply->end; ++i) {
            reply->write(text, i);
            // Room for every entry at once, on the first one's size.
            if (i == offset) text.reserve(text.size() * (reply->end - offset) + reply->tail.size());
        }
        text += reply->tail;
        res.body = std::move(text);
        res.set_header("Content-Type", "application/json");
    }

    static void link(Emulator::Impl& emu, const std::string& id, httplib::Response& res) {
        auto path = emu.tree.pathForId(SkyDrive, id);
        auto self = path ? emu.tree.stat(*path) : std::nullopt;
        if (!self) return emu.error(SkyDrive, 404, res);
        setJson(res, 200,
                JsonObject()
                    .str("link", emu.base() + "/redir?resid=" + percentEncode(id) + "&authkey=!" +
                                     sha1Hex(self->path).substr(0, 12))
                    .done());
    }
};

}  // namespace

const ServiceRoutes& skyDriveRoutes() {
    static const SkyDriveRoutes routes;
    return routes;
}

}  // namespace cloudemu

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

#include "cloudemu/search_routes.h"
#include "cloudemu/service_routes.h"
#include "cloudemu/sha1.h"
#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

// Answers the SkyDrive requests: sign-in paths, token and account replies, folder listings, file
// contents and sharing links. route() takes the redirect page first, then offers the request to
// skyDriveSearch and skyDriveUploadRoutes, and reads the remaining GETs under /v5.0/ by their
// suffix, with skyDriveItem as the last try. An id becomes a path through the tree's pathForId
// before an item is read. The class holds no fields, so what lasts between requests lives in the
// Emulator::Impl passed in. The id below marks the account's owner in the token reply, the account
// reply and the listings.
constexpr const char* kOwner = "8c8ce076ca27823f";

std::string date(std::time_t t) { return serviceDate(bl::kServices[SkyDrive].dateStyle, t); }

class SkyDriveRoutes final : public ServiceRoutes {
public:
    std::string_view authorizePath() const override { return "/oauth20_authorize.srf"; }
    std::string_view tokenPath() const override { return "/oauth20_token.srf"; }
    std::string_view accountPath() const override { return "/v5.0/me"; }
    bool ownsPath(const std::string& p) const override { return startsWith(p, "/oauth20_") || startsWith(p, "/v5.0/"); }

    // True means the request has been dealt with, a refused authorization included; false means no
    // route here took it. `drop` is only handed on to emu.content.
    bool route(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, bool drop) const override {
        const std::string& p = req.path;
        // Answered ahead of the authorized() checks, so the page needs no access token.
        if (p == bl::kServices[SkyDrive].redirectPath) {
            res.set_content("<!DOCTYPE html><html><head><title>SkyDrive</title></head><body></body></html>",
                            "text/html");
            return true;
        }
        if (skyDriveSearch(emu, req, res)) return true;
        if (skyDriveUploadRoutes(emu, req, res)) return true;
        // The id may hold a slash ("me/skydrive").
        if (!startsWith(p, "/v5.0/") || req.method != "GET") return false;
        // Six characters are "/v5.0/" itself: "/v5.0/me/skydrive/files" leaves
        // "me/skydrive/files", and cutting the suffix "/files" below gives the id "me/skydrive".
        // Working from the end is what lets an id keep its slash.
        std::string rest = p.substr(6);
        for (const char* suffix : {"/files", "/content", "/shared_read_link"}) {
            if (!endsWith(rest, suffix)) continue;
            if (!emu.authorized(SkyDrive, req, res)) return true;
            std::string id = rest.substr(0, rest.size() - std::char_traits<char>::length(suffix));
            std::string s = suffix;
            if (s == "/files") {
                files(emu, id, req, res);
            } else if (s == "/content") {
                auto path = emu.tree.pathForId(SkyDrive, id);
                if (!path) return false;
                emu.content(SkyDrive, *path, req, res, drop);
            } else {
                link(emu, id, res);
            }
            return true;
        }
        // Reached when none of the suffixes fits. skyDriveItem makes its own authorization check,
        // so none is made here.
        return skyDriveItem(emu, rest, req, res);
    }

    // Only 401 and 404 have a code and text of their own; for another status the caller's message
    // is sent under the general code. The last argument, which the Drive routes put into their 404
    // text, is not used.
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

    // The unnamed bool is the one that tells the Drive routes whether to send a refresh token. It
    // is ignored here: each reply carries one.
    void tokenReply(JsonObject& o, const TokenStore::Tokens& issued, const AccountHolder&, bool) const override {
        o.str("token_type", "bearer")
            .num("expires_in", static_cast<std::int64_t>(issued.expiresIn))
            .str("scope", "wl.basic wl.emails wl.offline_access wl.skydrive")
            .str("access_token", issued.access)
            .str("refresh_token", issued.refresh)
            .str("user_id", kOwner);
    }

    void accountReply(JsonObject& o, const AccountHolder& holder, const Emulator::Impl& emu) const override {
        // The id also ends the profile link below, so both change together when the holder is the
        // other account.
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
    // Writes one page of a folder as {"data":[...]}, with "paging" added when a limit was given
    // and entries remain. An unknown id and the id of a file both get 404.
    static void files(Emulator::Impl& emu, const std::string& id, const httplib::Request& req, httplib::Response& res) {
        FileTree& tree = emu.tree;
        auto path = tree.pathForId(SkyDrive, id);
        auto self = path ? tree.stat(*path) : std::nullopt;
        if (!self || !self->isDir) return emu.error(SkyDrive, 404, res);
        std::size_t offset = paramSize(req, "offset", 0, SIZE_MAX);
        // The flag is true for the page at offset 0 and false for later ones, and the listing is
        // released below with the last page. Keep the two in step when changing how pages are
        // counted.
        auto listed = tree.entries(self->path, offset == 0);
        if (!listed) return emu.error(SkyDrive, 404, res);
        const auto& entries = *listed;
        // The root is named by the owner's id here, so its children carry "folder." and that id as
        // parent_id; other folders use their tree id.
        std::string parent = self->path == "/" ? "folder." + std::string(kOwner) : tree.idFor(SkyDrive, *self);
        // SIZE_MAX stands for "no limit asked", and the tests below rely on that value.
        std::size_t limit = paramSize(req, "limit", SIZE_MAX, SIZE_MAX);
        const std::string base = emu.base();
        // The reply is written once, into the text that is sent: a folder of
        // a hundred thousand entries is some 75 MB, and copies of it from
        // one builder into the next would hold several times that. Each
        // entry is written by one object, emptied and reused.
        const std::string from = JsonObject().str("name", emu.options().userName).str("id", kOwner).done();
        // Both this and `from` are finished JSON, the same for each entry, so they are built once
        // and put in with raw().
        const std::string shared = JsonObject().str("access", "Just me").done();
        std::string reply = "{\"data\":[";
        JsonObject o;
        // The limit is compared with i - offset, which cannot go below zero as i starts at offset.
        // The sum offset + limit would wrap without a limit: 5 + SIZE_MAX is 4, and the loop would
        // end before its first entry.
        for (std::size_t i = offset; i < entries.size() && i - offset < limit; ++i) {
            const auto& e = entries[i];
            const std::string eid = tree.idFor(SkyDrive, e);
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
            // The count takes a listing of each subfolder, so the cost of a page grows with the
            // folders on it.
            if (e.isDir) o.num("count", static_cast<std::int64_t>(tree.list(e.path).size()));
            else o.str("source", at + "/content");
            o.str("link", base + "/redir?resid=" + percentEncode(eid))
                .str("type", e.isDir ? "folder" : "file")
                .raw("shared_with", shared)
                .str("created_time", when)
                .str("updated_time", when)
                .str("client_updated_time", when);
            // Room for every entry at once, on the first one's size: the
            // text is not grown through copies into fresh pages.
            if (i == offset) reply.reserve(reply.size() + (o.size() + 64) * (std::min(limit, entries.size() - i)));
            else reply += ',';
            o.appendTo(reply);
        }
        reply += ']';
        // SIZE_MAX is ruled out before the sum, which would wrap. With 5 entries and limit 2,
        // offset 2 gives 4 < 5 and a link to offset 4; there 6 is past the end and no link is
        // sent.
        if (limit != SIZE_MAX && offset + limit < entries.size()) {
            std::string next = base + "/v5.0/" + id + "/files?limit=" + std::to_string(limit) +
                               "&offset=" + std::to_string(offset + limit);
            reply += ",\"paging\":" + JsonObject().str("next", next).done();
        }
        reply += '}';
        // Stands after the last use of `entries`, which refers into `listed`.
        if (limit == SIZE_MAX || offset + limit >= entries.size()) tree.release(listed);
        res.status = 200;
        res.body = std::move(reply);
        res.set_header("Content-Type", "application/json");
    }

    // The key is the first 12 hex digits of the path's SHA-1, so an item gets the same link each
    // time until its path changes. The id is sent back as the caller wrote it, percent-encoded.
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
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const SkyDriveRoutes routes;
    return routes;
}

}  // namespace cloudemu

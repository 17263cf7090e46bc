// Box: items addressed by number under /2.0/, folder items paged by offset,
// shared links made by a PUT on the item.
//
// Uploads (upload_box.cpp):
//   POST /api/2.0/files/content, multipart/form-data: a part "attributes"
//     (JSON {"name","parent":{"id"}}) and a part "file" (the bytes) ->
//     201 {"total_count":1,"entries":[{"type":"file","id","sequence_id",
//     "etag","sha1","name","size","created_at","modified_at","parent":
//     {"type":"folder","id",...}}]}. A name taken in the folder -> 409
//     {"type":"error","status":409,"code":"item_name_in_use",
//     "context_info":{"conflicts":[{"type","id","name"}]},...}, nothing
//     written; an unknown parent -> 404.
//   OPTIONS /api/2.0/files/content, the preflight -> 200 {"upload_url",
//     "upload_token":null} or the same 409. The server never reads an
//     OPTIONS body, so the name and parent come from the query (name=,
//     parent_id=) and the reply closes the connection; without a name it
//     checks the parent alone.
//   POST /2.0/folders, JSON {"name","parent":{"id"}} -> 201 the folder
//     {"type":"folder","id","name","parent",...}; 409 item_name_in_use.
#include <algorithm>

#include "cloudemu/search_routes.h"
#include "cloudemu/service_routes.h"
#include "cloudemu/sha1.h"
#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

std::string date(std::time_t t) { return serviceDate(bl::kServices[Box].dateStyle, t); }

// Holds no data: everything a request needs comes from the emulator passed in, so one constant
// object can serve all emulators.
class BoxRoutes final : public ServiceRoutes {
public:
    std::string_view authorizePath() const override { return "/api/oauth2/authorize"; }
    std::string_view tokenPath() const override { return "/api/oauth2/token"; }
    std::string_view accountPath() const override { return "/2.0/users/me"; }
    bool ownsPath(const std::string& p) const override {
        return startsWith(p, "/api/oauth2/") || startsWith(p, "/2.0/") || startsWith(p, "/api/2.0/");
    }

    // True means the request was dealt with here, a failed authorization included; false leaves
    // the answer to the caller. Search and uploads are offered the request before the tests below.
    bool route(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, bool drop) const override {
        const std::string& p = req.path;
        const std::string& m = req.method;
        if (boxSearch(emu, req, res)) return true;
        if (boxUploadRoutes(emu, req, res)) return true;
        if (startsWith(p, "/2.0/folders/") && endsWith(p, "/items") && m == "GET") {
            // The id lies between the 13 characters of "/2.0/folders/" and the 6 of "/items":
            // "/2.0/folders/0/items" has 20 characters, which leaves 1, the "0".
            if (emu.authorized(Box, req, res)) items(emu, p.substr(13, p.size() - 13 - 6), req, res);
            return true;
        }
        // Has to stand before the general item test, whose prefix matches this address too but
        // which turns away an id with a slash in it. Here 11 and 8 are the lengths of
        // "/2.0/files/" and "/content".
        if (startsWith(p, "/2.0/files/") && endsWith(p, "/content") && m == "GET") {
            if (!emu.authorized(Box, req, res)) return true;
            auto path = emu.tree.pathForId(Box, p.substr(11, p.size() - 11 - 8));
            if (!path) return false;
            emu.content(Box, *path, req, res, drop);
            return true;
        }
        if ((startsWith(p, "/2.0/files/") || startsWith(p, "/2.0/folders/")) && (m == "PUT" || m == "GET")) {
            if (!emu.authorized(Box, req, res)) return true;
            bool folder = startsWith(p, "/2.0/folders/");
            std::string id = p.substr(folder ? 13 : 11);
            // What is left after the prefix must be the id alone; a longer address such as
            // "/2.0/files/42/comments" is not handled here.
            if (id.find('/') != std::string::npos) return false;
            share(emu, folder, id, req, res);
            return true;
        }
        return false;
    }

    // The code is derived from the message, so rewording a message also changes the code that
    // clients see. The last argument, which Dropbox puts in its text, is not used.
    std::string errorBody(int status, const std::string& message, const std::string&) const override {
        return JsonObject()
            .str("type", "error")
            .num("status", status)
            .str("code", snakeCase(message))
            .str("message", message)
            .str("request_id", "emu" + std::to_string(status))
            .done();
    }

    // The refresh token goes into every reply, a refresh included, so the flag for leaving it out
    // is ignored.
    void tokenReply(JsonObject& o, const TokenStore::Tokens& issued, const AccountHolder&, bool) const override {
        o.str("access_token", issued.access)
            .num("expires_in", static_cast<std::int64_t>(issued.expiresIn))
            .raw("restricted_to", "[]")
            .str("refresh_token", issued.refresh)
            .str("token_type", "bearer");
    }

    void accountReply(JsonObject& o, const AccountHolder& holder, const Emulator::Impl&) const override {
        // Box gives the user id as text, and each of the two users has a fixed one here, unrelated
        // to dropboxUid.
        o.str("type", "user")
            .str("id", holder.other ? "271828182" : "181216415")
            .str("name", holder.name)
            .str("login", holder.email)
            .str("created_at", "2012-03-26T15:43:07-07:00")
            .str("modified_at", "2014-04-07T15:12:54-07:00")
            .str("language", "en")
            .num("space_amount", 10737418240LL)
            .num("space_used", 0)
            .num("max_upload_size", 2147483648LL)
            .str("status", "active");
    }

private:
    // "Not Found" -> "not_found", as Box writes its error codes.
    static std::string snakeCase(std::string s) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold.
        for (auto& c : s) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    static void items(Emulator::Impl& emu, const std::string& id, const httplib::Request& req, httplib::Response& res) {
        FileTree& tree = emu.tree;
        auto path = tree.pathForId(Box, id);
        auto self = path ? tree.stat(*path) : std::nullopt;
        if (!self || !self->isDir) return emu.error(Box, 404, res);
        std::size_t limit = paramSize(req, "limit", 100, 1000);
        std::size_t offset = paramSize(req, "offset", 0, SIZE_MAX);
        // Offset 0 marks the first page and forces a new reading; later pages share it while the
        // folder stays unchanged, so their offsets count in the same list. Null is still possible
        // if the folder went away after the stat above.
        auto listed = tree.entries(self->path, offset == 0);
        if (!listed) return emu.error(Box, 404, res);
        // A reference into the shared reading: `listed` must live to the end of the method, as the
        // entry count is still used after the release below.
        const auto& entries = *listed;
        std::vector<std::string> fields;
        if (req.has_param("fields")) {
            std::string f = req.get_param_value("fields");
            std::size_t a = 0;
            // Empty pieces are skipped: "name,,size" gives name and size, and the loop ends once
            // `a` is 11, past the length of 10. An empty parameter gives no fields, leaving only
            // type, id and etag on each entry.
            while (a <= f.size()) {
                std::size_t b = f.find(',', a);
                if (b == std::string::npos) b = f.size();
                if (b > a) fields.push_back(f.substr(a, b - a));
                a = b + 1;
            }
        } else {
            fields = {"sequence_id", "name"};
        }
        JsonArray items;
        JsonObject o;  // reused for every entry, its room kept
        // An offset at or past the end gives an empty page, not an error. With 250 entries, offset
        // 200 and limit 100, the page holds entries 200 to 249.
        for (std::size_t i = offset; i < entries.size() && i < offset + limit; ++i) {
            const auto& e = entries[i];
            o.clear();
            o.str("type", e.isDir ? "folder" : "file").str("id", tree.idFor(Box, e)).str("etag", "0");
            // Fields appear in the order the client asked for them, and unknown names are passed
            // over. The three dates all come from the one modification time, and sha1 is worked
            // out only when asked for, and only for files.
            for (const auto& f : fields) {
                if (f == "name") o.str("name", e.name);
                else if (f == "size") o.num("size", static_cast<std::int64_t>(e.size));
                else if (f == "sequence_id") o.str("sequence_id", "0");
                else if (f == "content_modified_at" || f == "modified_at" || f == "created_at") o.str(f, date(e.mtime));
                else if (f == "sha1" && !e.isDir) o.str("sha1", tree.revision(Box, e));
            }
            // The first entry's size plus 16 spare bytes serves as the estimate for all: 84 bytes
            // and 50 entries left reserve 5000. The subtraction cannot wrap, because inside the
            // loop offset is below the entry count.
            if (i == offset) items.reserve((o.size() + 16) * std::min(limit, entries.size() - offset));
            items.add(o);
        }
        // True on the last page, as with 200 + 100 against 250 entries, when no later page will
        // need the reading.
        if (offset + limit >= entries.size()) tree.release(listed);
        // Fixed text that describes how FileTree sorts a folder, folders first and then by name;
        // it has to change if that sorting does.
        std::string order = "[" + JsonObject().str("by", "type").str("direction", "ASC").done() + "," +
                            JsonObject().str("by", "name").str("direction", "ASC").done() + "]";
        setJson(res, 200,
                JsonObject()
                    .num("total_count", static_cast<std::int64_t>(entries.size()))
                    .raw("entries", items.done())
                    .num("offset", static_cast<std::int64_t>(offset))
                    .num("limit", static_cast<std::int64_t>(limit))
                    .raw("order", order)
                    .done());
    }

    // Serves both GET and PUT on an item, with the same description; only the shared_link part
    // differs.
    static void share(Emulator::Impl& emu, bool folder, const std::string& id, const httplib::Request& req,
                      httplib::Response& res) {
        auto path = emu.tree.pathForId(Box, id);
        auto self = path ? emu.tree.stat(*path) : std::nullopt;
        // An id used under the wrong kind of address, such as a file's id under /2.0/folders/, is
        // answered as not found.
        if (!self || self->isDir != folder) return emu.error(Box, 404, res);
        JsonObject o;
        o.str("type", folder ? "folder" : "file")
            .str("id", id)
            .str("etag", "1")
            .str("name", self->name)
            .num("size", static_cast<std::int64_t>(self->size))
            .str("modified_at", date(self->mtime));
        if (req.method == "PUT" && req.body.find("\"shared_link\"") != std::string::npos) {
            // The first 32 of the 40 hex digits of the path's SHA-1, so an item gets the same link
            // each time without anything being stored, and another one once its path changes.
            std::string key = sha1Hex(self->path).substr(0, 32);
            JsonObject link;
            link.str("url", emu.base() + "/s/" + key);
            if (folder) link.null("download_url");
            else link.str("download_url", emu.base() + "/s/" + key + "/download");
            link.null("vanity_url")
                .boolean("is_password_enabled", false)
                .null("unshared_at")
                .num("download_count", 0)
                .num("preview_count", 0)
                .str("access", "open")
                .raw("permissions", JsonObject().boolean("can_download", true).boolean("can_preview", true).done());
            o.raw("shared_link", link.done());
        } else {
            o.null("shared_link");
        }
        setJson(res, 200, o.done());
    }
};

}  // namespace

const ServiceRoutes& boxRoutes() {
    // Built on the first call, which C++ makes safe between threads, and then shared by reference
    // until the process ends.
    static const BoxRoutes routes;
    return routes;
}

}  // namespace cloudemu

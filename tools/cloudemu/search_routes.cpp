// Searches of the served tree in each service's shape: Dropbox within a
// folder and without pages, Box by offset, Google Drive as a files query
// paged by token, SkyDrive by offset with the next page's address.
#include "cloudemu/search_routes.h"

#include <sys/stat.h>
#include <unicode/unistr.h>

#include <set>
#include <utility>

#include "cloudemu/service_routes.h"

namespace cloudemu {

namespace {

// Finds entries whose names hold a text, ignoring case by Unicode folding, and writes them as each
// service's JSON. A search handler returns false when the request is not its own, and true once it
// is dealt with, errors included, so a router can try handlers in turn. After the authorization
// and query checks, findEntries walks the tree anew for each request, and the paged services cut
// the result by position with pageOf. Nothing is kept between pages but the offset the client
// sends back. Two handlers for single items, googleDriveParents and skyDriveItem, share the JSON
// builders with the searches.
icu::UnicodeString folded(const std::string& s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    u.foldCase();
    return u;
}

std::string dateOf(int service, std::time_t t) { return serviceDate(bl::kServices[service].dateStyle, t); }

// The page `offset` to `offset + limit` of `found`, and whether more follow.
struct Page {
    // `to` is one past the last item, and from <= to <= count holds, so the handlers can index
    // without further checks.
    std::size_t from, to;
    bool more;
};
// Compares limit with what is left instead of adding it to the offset, so SIZE_MAX cannot wrap. Of
// 5 items, offset 2 and limit 2 give 2 to 4 with more to come; offset 9 is pulled back to 5 and
// gives an empty last page.
Page pageOf(std::size_t count, std::size_t offset, std::size_t limit) {
    const std::size_t from = std::min(offset, count);
    const std::size_t to = limit >= count - from ? count : from + limit;
    return {from, to, to < count};
}

// Falls back to a made-up root entry when the parent cannot be read, so callers have an entry to
// take an id from in either case.
TreeEntry parentEntry(const FileTree& tree, const TreeEntry& e) {
    return tree.stat(FileTree::parentOf(e.path)).value_or(TreeEntry{"/", "", true, 0, 0});
}

}  // namespace

bool nameContains(const std::string& name, const std::string& text) { return folded(name).indexOf(folded(text)) >= 0; }

// Walks with a list of folders still to visit instead of recursion, so deep trees do not use up
// the call stack. The starting folder itself is not tested, only what lies below it. Matches of
// one folder come in listing order, ahead of those from its subfolders.
std::vector<TreeEntry> findEntries(const FileTree& tree, const std::string& folder, const std::string& text) {
    std::vector<TreeEntry> found;
    const icu::UnicodeString wanted = folded(text);
    std::vector<std::string> folders{folder};
    // A link to a folder above it would lead the walk round for ever: each
    // folder on disk is searched once, under the first path that reached it.
    std::set<std::pair<dev_t, ino_t>> searched;
    while (!folders.empty()) {
        // A copy, as pop_back destroys the string it was taken from.
        const std::string at = folders.back();
        folders.pop_back();
        struct ::stat st {};
        // stat follows links, so a link and its target give the same device and inode, and the
        // second arrival is skipped. A folder that cannot be read on disk is passed over without
        // ending the search.
        if (::stat(tree.realPath(at).c_str(), &st) != 0 || !searched.emplace(st.st_dev, st.st_ino).second) continue;
        std::vector<std::string> below;
        for (const TreeEntry& e : tree.list(at)) {
            // A folder can be a match and still be walked. A link to a folder already searched is
            // likewise found by its own name, though its contents are not listed twice.
            if (folded(e.name).indexOf(wanted) >= 0) found.push_back(e);
            if (e.isDir) below.push_back(e.path);
        }
        // Added in reverse because the next folder is taken from the back: for subfolders a, b, c
        // the list ends in c, b, a, so a and all below it come before b. The paged searches need
        // this steady order, since their offsets count positions in it.
        folders.insert(folders.end(), below.rbegin(), below.rend());
    }
    return found;
}

// Reads the quoted text after the first "title contains " and ignores what follows the closing
// quote. A backslash makes the next character plain, so 'it\'s' gives it's. The result is empty
// when the term is missing, when no single quote follows it directly, or when the quote is never
// closed.
std::optional<std::string> driveTitleContains(const std::string& q) {
    static const std::string kTerm = "title contains ";
    const std::size_t at = q.find(kTerm);
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + kTerm.size();
    if (i >= q.size() || q[i] != '\'') return std::nullopt;
    std::string text;
    for (++i; i < q.size(); ++i) {
        if (q[i] == '\\') {
            // A backslash at the very end has nothing to escape and leaves no closing quote, so
            // the query is refused here before q[i] is read.
            if (++i == q.size()) return std::nullopt;
            text += q[i];
        } else if (q[i] == '\'') {
            return text;
        } else {
            text += q[i];
        }
    }
    return std::nullopt;  // no closing quote
}

bool dropboxSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    static const std::string kPrefix = "/1/search/dropbox";
    if (!startsWith(req.path, kPrefix) || req.method != "GET") return false;
    if (!emu.authorized(Dropbox, req, res)) return true;
    // What follows the prefix is the folder to search: "/1/search/dropbox/docs" gives "/docs", and
    // the bare prefix means the root.
    std::string folder = req.path.substr(kPrefix.size());
    if (folder.empty()) folder = "/";
    auto self = emu.tree.stat(folder);
    if (!self || !self->isDir) {
        emu.error(Dropbox, 404, res, folder);
        return true;
    }
    const std::string query = req.get_param_value("query");
    if (query.size() < 3) {
        // Dropbox refuses a query of fewer than three characters.
        setJson(res, 400, JsonObject().str("error", "Query must be at least 3 characters.").done());
        return true;
    }
    const std::size_t limit = paramSize(req, "file_limit", 1000, 1000);
    JsonArray items;
    std::size_t n = 0;
    for (const TreeEntry& e : findEntries(emu.tree, self->path, query)) {
        // Stops after `limit` entries: with 2, n is 0 and 1 for those written and 2 at the break.
        // The walk has already finished by then, so the limit shortens the reply and not the
        // search.
        if (n++ == limit) break;
        JsonObject o;
        o.str("size", humanSize(e.size))
            .str("rev", emu.tree.revision(Dropbox, e))
            .boolean("thumb_exists", false)
            .num("bytes", static_cast<std::int64_t>(e.size))
            .str("modified", dateOf(Dropbox, e.mtime))
            .str("path", e.path)
            .boolean("is_dir", e.isDir)
            .str("root", "dropbox");
        if (!e.isDir) o.str("mime_type", mimeTypeFor(e.name));
        items.add(o);
    }
    setJson(res, 200, items.done());
    return true;
}

bool boxSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/2.0/search" || req.method != "GET") return false;
    if (!emu.authorized(Box, req, res)) return true;
    const std::string query = req.get_param_value("query");
    if (query.empty()) {
        emu.error(Box, 400, res);
        return true;
    }
    const FileTree& tree = emu.tree;
    const std::vector<TreeEntry> found = findEntries(tree, "/", query);
    // At least 1, as a page of no entries would never bring a client that moves on by `limit` to
    // the end.
    const std::size_t limit = std::max<std::size_t>(1, paramSize(req, "limit", 30, 200));
    const Page page = pageOf(found.size(), paramSize(req, "offset", 0, SIZE_MAX), limit);
    const std::string fields = req.get_param_value("fields");
    // Commas around both the list and the name make only whole names match: "size,name" becomes
    // ",size,name,", which holds ",name," but not ",nam,". Without a list none of the optional
    // fields is sent, just type, id and etag.
    auto wants = [&](const std::string& f) { return (',' + fields + ',').find(',' + f + ',') != std::string::npos; };
    JsonArray entries;
    for (std::size_t i = page.from; i < page.to; ++i) {
        const TreeEntry& e = found[i];
        JsonObject o;
        o.str("type", e.isDir ? "folder" : "file").str("id", tree.idFor(Box, e)).str("etag", "0");
        if (wants("name")) o.str("name", e.name);
        if (wants("size")) o.num("size", static_cast<std::int64_t>(e.size));
        if (wants("content_modified_at")) o.str("content_modified_at", dateOf(Box, e.mtime));
        if (wants("sha1") && !e.isDir) o.str("sha1", tree.revision(Box, e));
        if (wants("path_collection")) {
            // The folders from the root down to the item's own.
            std::vector<TreeEntry> chain;
            // Climbs from the item's folder and inserts at the front to turn the order round. For
            // /a/b/c.txt it meets /a/b, then /a, and the chain ends as /a, /a/b. The root stops
            // the climb and is written separately below with id "0", so total_count is 3.
            for (std::string at = FileTree::parentOf(e.path); at != "/"; at = FileTree::parentOf(at))
                if (auto f = tree.stat(at)) chain.insert(chain.begin(), *f);
            JsonArray path;
            path.raw(JsonObject().str("type", "folder").str("id", "0").str("name", "All Files").done());
            for (const TreeEntry& f : chain)
                path.raw(JsonObject().str("type", "folder").str("id", tree.idFor(Box, f)).str("name", f.name).done());
            o.raw("path_collection", JsonObject()
                                         .num("total_count", static_cast<std::int64_t>(chain.size() + 1))
                                         .raw("entries", path.done())
                                         .done());
        }
        entries.add(o);
    }
    // total_count covers all matches, not just this page, so a client can tell from it whether to
    // ask again. The offset sent is the one used: 50 asked of 12 matches comes back as 12.
    setJson(res, 200,
            JsonObject()
                .num("total_count", static_cast<std::int64_t>(found.size()))
                .raw("entries", entries.done())
                .num("limit", static_cast<std::int64_t>(limit))
                .num("offset", static_cast<std::int64_t>(page.from))
                .done());
    return true;
}

namespace {

// Returns finished JSON, a list with the one folder the entry lies in, for the caller to put in
// with raw().
std::string driveParents(const FileTree& tree, const TreeEntry& e) {
    const TreeEntry parent = parentEntry(tree, e);
    return "[" +
           JsonObject()
               .str("kind", "drive#parentReference")
               .str("id", tree.idFor(GoogleDrive, parent))
               .boolean("isRoot", parent.path == "/")
               .done() +
           "]";
}

std::string driveItem(const FileTree& tree, const TreeEntry& e, const std::string& base) {
    const std::string id = tree.idFor(GoogleDrive, e);
    JsonObject o;
    o.str("id", id)
        .str("etag", tree.revision(GoogleDrive, e))
        .str("title", e.name)
        .str("mimeType", e.isDir ? "application/vnd.google-apps.folder" : mimeTypeFor(e.name))
        .str("modifiedDate", dateOf(GoogleDrive, e.mtime))
        .raw("parents", driveParents(tree, e));
    // Folders have neither address nor size. The size goes out as a text, as in the Drive listing.
    if (!e.isDir)
        o.str("downloadUrl", base + "/drive/v2/files/" + id + "?alt=media&source=downloadUrl")
            .str("fileSize", std::to_string(e.size));
    return o.done();
}

}  // namespace

// Shares its path with the plain folder listing, so the Drive router must call it first; a query
// without a title term returns false and goes on to the listing.
bool googleDriveSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/drive/v2/files" || req.method != "GET") return false;
    const std::string q = req.get_param_value("q");
    // Looser than driveTitleContains, which also wants a space and a quote. A term written wrongly
    // is therefore kept here and gets 400 instead of being taken for a folder query.
    if (q.find("title contains") == std::string::npos) return false;
    if (!emu.authorized(GoogleDrive, req, res)) return true;
    const std::optional<std::string> text = driveTitleContains(q);
    if (!text) {
        emu.error(GoogleDrive, 400, res);
        return true;
    }
    const std::vector<TreeEntry> found = findEntries(emu.tree, "/", *text);
    std::size_t offset = 0;
    const std::string token = req.get_param_value("pageToken");
    // Search tokens start with "s" and listing tokens with "p", so one is not read as the other:
    // "s100" starts at 100, while "p100" starts at 0. An offset past the end is brought back by
    // pageOf.
    if (token.rfind("s", 0) == 0) offset = static_cast<std::size_t>(std::atoll(token.c_str() + 1));
    const Page page = pageOf(found.size(), offset, std::max<std::size_t>(1, paramSize(req, "maxResults", 100, 1000)));
    JsonArray items;
    for (std::size_t i = page.from; i < page.to; ++i) items.raw(driveItem(emu.tree, found[i], emu.base()));
    JsonObject o;
    o.str("kind", "drive#fileList");
    if (page.more) o.str("nextPageToken", "s" + std::to_string(page.to));
    o.raw("items", items.done());
    setJson(res, 200, o.done());
    return true;
}

// Makes no authorization check: the caller must have made it, as the Drive router does. It takes
// only requests whose fields mention "parents" and that have no "alt", so downloads and other
// lookups go on to the usual file reply. Its reply is always id, title and parents, whatever else
// was asked for.
bool googleDriveParents(Emulator::Impl& emu, const std::string& id, const httplib::Request& req,
                        httplib::Response& res) {
    if (req.has_param("alt") || req.get_param_value("fields").find("parents") == std::string::npos) return false;
    auto path = emu.tree.pathForId(GoogleDrive, id);
    auto self = path ? emu.tree.stat(*path) : std::nullopt;
    if (!self) {
        emu.error(GoogleDrive, 404, res, id);
        return true;
    }
    JsonObject o;
    o.str("id", id).str("title", self->name);
    // The root lies in no folder, so its list is empty.
    o.raw("parents", self->path == "/" ? "[]" : driveParents(emu.tree, *self));
    setJson(res, 200, o.done());
    return true;
}

namespace {

// Used for search results and for single items, so a change of fields shows in both. Only the root
// has a null parent_id.
std::string skyDriveItemJson(const FileTree& tree, const TreeEntry& e, const std::string& base) {
    const std::string id = tree.idFor(SkyDrive, e);
    JsonObject o;
    o.str("id", id).str("name", e.name);
    if (e.path == "/") o.null("parent_id");
    else o.str("parent_id", tree.idFor(SkyDrive, parentEntry(tree, e)));
    o.num("size", static_cast<std::int64_t>(e.size)).str("type", e.isDir ? "folder" : "file");
    if (e.isDir) o.num("count", static_cast<std::int64_t>(tree.list(e.path).size()));
    else o.str("source", base + "/v5.0/" + id + "/content");
    o.str("updated_time", dateOf(SkyDrive, e.mtime));
    return o.done();
}

}  // namespace

bool skyDriveSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/v5.0/me/skydrive/search" || req.method != "GET") return false;
    if (!emu.authorized(SkyDrive, req, res)) return true;
    const std::string q = req.get_param_value("q");
    // An empty query gives an empty list, not an error, and skips the walk.
    const std::vector<TreeEntry> found = q.empty() ? std::vector<TreeEntry>{} : findEntries(emu.tree, "/", q);
    // Paged as the folder listings are: all at once unless a limit is asked.
    const std::size_t limit = paramSize(req, "limit", SIZE_MAX, SIZE_MAX);
    const Page page = pageOf(found.size(), paramSize(req, "offset", 0, SIZE_MAX), std::max<std::size_t>(1, limit));
    JsonArray data;
    for (std::size_t i = page.from; i < page.to; ++i) data.raw(skyDriveItemJson(emu.tree, found[i], emu.base()));
    JsonObject reply;
    reply.raw("data", data.done());
    // Without a limit the page reaches the end and `more` is false, so SIZE_MAX never gets into
    // the link. The query is percent-encoded because an "&" in it would otherwise cut it short on
    // the next request.
    if (page.more)
        reply.raw("paging", JsonObject()
                                .str("next", emu.base() + "/v5.0/me/skydrive/search?q=" + percentEncode(q) + "&limit=" +
                                                 std::to_string(limit) + "&offset=" + std::to_string(page.to))
                                .done());
    setJson(res, 200, reply.done());
    return true;
}

// Takes a bare id only. "me" is the account's address, and an id with a slash is left to other
// routes; both return false before authorization is looked at. An unknown id is answered here with
// 404.
bool skyDriveItem(Emulator::Impl& emu, const std::string& id, const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" || id.empty() || id == "me" || id.find('/') != std::string::npos) return false;
    if (!emu.authorized(SkyDrive, req, res)) return true;
    auto path = emu.tree.pathForId(SkyDrive, id);
    auto self = path ? emu.tree.stat(*path) : std::nullopt;
    if (!self) {
        emu.error(SkyDrive, 404, res);
        return true;
    }
    setJson(res, 200, skyDriveItemJson(emu.tree, *self, emu.base()));
    return true;
}

}  // namespace cloudemu

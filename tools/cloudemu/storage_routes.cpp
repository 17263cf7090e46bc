// Listings and shared links of the four services, each in its own shape and
// with its own paging.
#include <algorithm>

#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"
#include "cloudemu/sha1.h"

namespace cloudemu {

namespace {

// The same text as the owner part of the SkyDrive ids that FileTree::idFor builds, so both must
// change together.
constexpr const char* kOwner = "8c8ce076ca27823f";
constexpr const char* kFolderMime = "application/vnd.google-apps.folder";

// Reads a paging number. A missing or negative value gives the fallback, a larger one is cut to
// the maximum, and text that is not a number counts as 0: with fallback 100 and maximum 1000,
// "5000" gives 1000 and "-1" gives 100.
std::size_t paramSize(const httplib::Request& req, const char* name, std::size_t fallback, std::size_t max) {
    if (!req.has_param(name)) return fallback;
    long long v = std::atoll(req.get_param_value(name).c_str());
    if (v < 0) return fallback;
    return std::min<std::size_t>(static_cast<std::size_t>(v), max);
}

// Google's partial replies: "items(a,b),nextPageToken" -> the item fields
// and the top-level fields asked for.
struct GoogleFields {
    bool all = true;
    std::vector<std::string> top;
    std::vector<std::string> item;
    bool wantsTop(const std::string& f) const { return all || std::find(top.begin(), top.end(), f) != top.end(); }
    // An empty item list means that no item fields were singled out, as in "items,nextPageToken",
    // so items are then written whole.
    bool wantsItem(const std::string& f) const {
        return all || item.empty() || std::find(item.begin(), item.end(), f) != item.end();
    }
};

// For "items(id,title),nextPageToken" with container "items", the first round stops at "(", puts
// id and title into the item list and "items" into the top list. The second round adds
// nextPageToken to the top list. An empty field list leaves everything wanted.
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
            // Without a closing bracket the inner list runs to the end of the text, and the outer
            // loop then stops.
            if (close == std::string::npos) close = fieldList.size();
            std::string inner = fieldList.substr(j + 1, close - j - 1);
            std::size_t a = 0;
            while (a <= inner.size()) {
                std::size_t b = inner.find(',', a);
                if (b == std::string::npos) b = inner.size();
                // Names inside the brackets of anything but the container join the top list. Empty
                // names are skipped.
                if (b > a) (name == container ? g.item : g.top).push_back(inner.substr(a, b - a));
                a = b + 1;
            }
            // Moves to the character after the bracket, normally a comma, which the step at the
            // end of the loop then passes over.
            j = close + 1;
        }
        if (!name.empty()) g.top.push_back(name);
        i = j + 1;
    }
    return g;
}

}  // namespace

// Describes one file or folder, and for a folder its direct children too. The checks run from
// cheap to costly: existence, unchanged hash, size limit, and only then the full contents.
void Emulator::Impl::dropboxMetadata(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path.substr(std::string("/1/metadata/dropbox").size());
    if (path.empty()) path = "/";
    auto self = tree.stat(path);
    if (!self) return error(Dropbox, 404, res, path);
    // Used for the requested entry and for each child, so both have the same shape. Folders leave
    // out client_mtime and mime_type.
    auto describe = [&](const TreeEntry& e) {
        JsonObject o;
        o.str("size", humanSize(e.size)).str("rev", tree.revision(Dropbox, e)).boolean("thumb_exists", false)
            .num("bytes", static_cast<std::int64_t>(e.size)).str("modified", rfc1123Date(e.mtime));
        if (!e.isDir) o.str("client_mtime", rfc1123Date(e.mtime));
        o.str("path", e.path).boolean("is_dir", e.isDir).str("icon", e.isDir ? "folder" : "page_white")
            .str("root", "dropbox");
        if (!e.isDir) o.str("mime_type", mimeTypeFor(e.name));
        // A number from 0 to 99999 derived from the rev text, so it stays the same as long as the
        // rev does.
        o.num("revision", static_cast<std::int64_t>(fnv1a(tree.revision(Dropbox, e)) % 100000));
        return o;
    };
    if (!self->isDir || req.get_param_value("list") == "false") return setJson(res, 200, describe(*self).done());
    std::string hash = tree.folderHash(self->path);
    // Answered before the size limit is looked at, so a client holding a current hash gets 304
    // even for a folder that is over the limit.
    if (req.has_param("hash") && req.get_param_value("hash") == hash) {
        res.status = 304;  // unchanged since the hash the client holds
        return;
    }
    auto entries = tree.list(self->path);
    std::size_t limit = paramSize(req, "file_limit", 10000, 25000);
    if (entries.size() > limit) {
        // Dropbox does not page metadata: a folder over the limit is refused.
        return setJson(res, 406, JsonObject().str("error", "Too many files would be returned.").done());
    }
    JsonArray contents;
    for (const auto& e : entries) contents.raw(describe(e).done());
    // The folder's own description comes first, and the hash and contents are added behind it.
    JsonObject o = describe(*self);
    o.str("hash", hash).raw("contents", contents.done());
    setJson(res, 200, o.done());
}

// Lists one page of a folder. An id that leads to a file is answered with 404, the same as an
// unknown one.
void Emulator::Impl::boxItems(const std::string& id, const httplib::Request& req, httplib::Response& res) {
    auto path = tree.pathForId(Box, id);
    auto self = path ? tree.stat(*path) : std::nullopt;
    if (!self || !self->isDir) return error(Box, 404, res);
    auto entries = tree.list(self->path);
    std::size_t limit = paramSize(req, "limit", 100, 1000);
    std::size_t offset = paramSize(req, "offset", 0, SIZE_MAX);
    std::vector<std::string> fields;
    if (req.has_param("fields")) {
        std::string f = req.get_param_value("fields");
        std::size_t a = 0;
        while (a <= f.size()) {
            std::size_t b = f.find(',', a);
            if (b == std::string::npos) b = f.size();
            // Keeps the names in the order asked for, which is also the order they are written in;
            // empty ones, as in "name,,size", are dropped.
            if (b > a) fields.push_back(f.substr(a, b - a));
            a = b + 1;
        }
    } else {
        fields = {"sequence_id", "name"};
    }
    JsonArray items;
    // With 250 entries, offset 200 and limit 100 this writes entries 200 to 249. An offset past
    // the end gives an empty page, while total_count still says 250.
    for (std::size_t i = offset; i < entries.size() && i < offset + limit; ++i) {
        const auto& e = entries[i];
        JsonObject o;
        // These three fields are sent whatever the client asked for, so the default field list
        // does not need to name them.
        o.str("type", e.isDir ? "folder" : "file").str("id", tree.idFor(Box, e)).str("etag", "0");
        // An unknown field name is skipped without an error, and so is sha1 on a folder. Asking
        // for sha1 makes the tree read each file on the page unless its digest is cached.
        for (const auto& f : fields) {
            if (f == "name") o.str("name", e.name);
            else if (f == "size") o.num("size", static_cast<std::int64_t>(e.size));
            else if (f == "sequence_id") o.str("sequence_id", "0");
            else if (f == "content_modified_at" || f == "modified_at" || f == "created_at") o.str(f, isoDateOffset(e.mtime));
            else if (f == "sha1" && !e.isDir) o.str("sha1", tree.revision(Box, e));
        }
        items.raw(o.done());
    }
    // States the order in which FileTree::list already sorted the entries; nothing is sorted here,
    // so a change to that sort must be carried over to this text.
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

namespace {
// Writes one file resource for both the listing and the single-file reply. The filter decides
// which fields appear, but their order is the order below, not that of the request.
std::string googleItem(Emulator::Impl& impl, const TreeEntry& e, const GoogleFields& f, const std::string& base) {
    FileTree& tree = impl.tree;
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
    if (want("modifiedDate")) o.str("modifiedDate", isoDateMillisZ(e.mtime));
    // Folders have no bytes to fetch, so they get neither this address nor a size. The alt=media
    // in it is what makes googleFile send the contents.
    if (!e.isDir && want("downloadUrl")) o.str("downloadUrl", base + "/drive/v2/files/" + id + "?alt=media&source=downloadUrl");
    if (!e.isDir && want("fileSize")) o.str("fileSize", std::to_string(e.size));  // a text, as Google sends it
    return o.done();
}
}  // namespace

// Lists a folder named in a search query. Only the quoted id is used; conditions after "in
// parents" are accepted and ignored.
void Emulator::Impl::googleList(const httplib::Request& req, httplib::Response& res) {
    // q: "<id>" in parents and not trashed (single or double quotes).
    std::string q = req.get_param_value("q");
    // The closing quote must be the same character as the opening one. For "'root' in parents" the
    // positions are 0 and 5, which gives the id "root".
    std::size_t open = q.find_first_of("'\"");
    std::size_t close = open == std::string::npos ? open : q.find(q[open], open + 1);
    // "in parents" is searched from the closing quote on, so the words inside the quoted id do not
    // count.
    if (open == std::string::npos || close == std::string::npos || q.find("in parents", close) == std::string::npos) {
        return error(GoogleDrive, 400, res);
    }
    auto path = tree.pathForId(GoogleDrive, q.substr(open + 1, close - open - 1));
    auto self = path ? tree.stat(*path) : std::nullopt;
    if (!self || !self->isDir) return error(GoogleDrive, 404, res, q.substr(open + 1, close - open - 1));
    auto entries = tree.list(self->path);
    // At least 1, because a page of 0 entries would hand out a token for the same offset again and
    // a client following it would never finish.
    std::size_t limit = std::max<std::size_t>(1, paramSize(req, "maxResults", 100, 1000));
    std::size_t offset = 0;
    if (req.has_param("pageToken")) {
        std::string t = req.get_param_value("pageToken");
        // The token is the letter p and the next offset, so no paging state is kept. A token
        // without the p starts from the beginning.
        if (t.rfind("p", 0) == 0) offset = static_cast<std::size_t>(std::atoll(t.c_str() + 1));
    }
    GoogleFields fields = parseFields(req.get_param_value("fields"), "items");
    JsonArray items;
    for (std::size_t i = offset; i < entries.size() && i < offset + limit; ++i)
        items.raw(googleItem(*this, entries[i], fields, base()));
    JsonObject o;
    if (fields.wantsTop("kind")) o.str("kind", "drive#fileList");
    if (fields.wantsTop("etag")) o.str("etag", "\"" + tree.folderHash(self->path).substr(0, 20) + "\"");
    // The token is sent only while entries remain: 250 entries at 100 a page give "p100", then
    // "p200", then none, which tells the client to stop.
    if (offset + limit < entries.size()) {
        std::string token = "p" + std::to_string(offset + limit);
        if (fields.wantsTop("nextPageToken")) o.str("nextPageToken", token);
        if (fields.wantsTop("nextLink")) o.str("nextLink", base() + "/drive/v2/files?pageToken=" + token);
    }
    if (fields.wantsTop("items")) o.raw("items", items.done());
    setJson(res, 200, o.done());
}

// Sends a file's bytes when alt=media is given, otherwise its description. A folder can be
// described but not downloaded. The drop flag is passed on to content() and has no effect on a
// description.
void Emulator::Impl::googleFile(const std::string& id, const httplib::Request& req, httplib::Response& res,
                                bool drop) {
    auto path = tree.pathForId(GoogleDrive, id);
    auto self = path ? tree.stat(*path) : std::nullopt;
    if (!self) return error(GoogleDrive, 404, res, id);
    if (req.get_param_value("alt") == "media") {
        if (self->isDir) return error(GoogleDrive, 400, res);
        return content(GoogleDrive, self->path, req, res, drop);
    }
    // In a single-file request the fields stand at the top level, as in "id,title", so they are
    // parsed into the top list. They are then moved to the item list, which is the one googleItem
    // consults.
    GoogleFields fields = parseFields(req.get_param_value("fields"), "");
    GoogleFields item;
    item.all = fields.all;
    item.item = fields.top;
    setJson(res, 200, googleItem(*this, *self, item, base()));
}

// Lists a folder in SkyDrive's shape. Paging is optional: without a limit, everything from the
// offset on is sent in one reply.
void Emulator::Impl::skydriveFiles(const std::string& id, const httplib::Request& req, httplib::Response& res) {
    auto path = tree.pathForId(SkyDrive, id);
    auto self = path ? tree.stat(*path) : std::nullopt;
    if (!self || !self->isDir) return error(SkyDrive, 404, res);
    auto entries = tree.list(self->path);
    // Children of the root name their parent by the owner's folder id, not by the "me/skydrive"
    // alias that idFor returns for the root.
    std::string parent = self->path == "/" ? "folder." + std::string(kOwner) : tree.idFor(SkyDrive, *self);
    std::size_t offset = paramSize(req, "offset", 0, SIZE_MAX);
    std::size_t limit = paramSize(req, "limit", SIZE_MAX, SIZE_MAX);
    JsonArray data;
    // Compares the distance from the offset because the limit may be SIZE_MAX: offset 10 plus that
    // would wrap round to 9 and the page would come out empty.
    for (std::size_t i = offset; i < entries.size() && i - offset < limit; ++i) {
        const auto& e = entries[i];
        std::string eid = tree.idFor(SkyDrive, e);
        JsonObject o;
        o.str("id", eid)
            .raw("from", JsonObject().str("name", owner.options_.userName).str("id", kOwner).done())
            .str("name", e.name)
            .null("description")
            .str("parent_id", parent)
            .num("size", static_cast<std::int64_t>(e.size))
            .str("upload_location", base() + "/v5.0/" + eid + (e.isDir ? "/files/" : "/content/"))
            .num("comments_count", 0)
            .boolean("comments_enabled", false)
            .boolean("is_embeddable", true);
        // Counting needs a listing of each subfolder, so a page costs one more directory read per
        // folder on it.
        if (e.isDir) o.num("count", static_cast<std::int64_t>(tree.list(e.path).size()));
        else o.str("source", base() + "/v5.0/" + eid + "/content");
        o.str("link", base() + "/redir?resid=" + percentEncode(eid))
            .str("type", e.isDir ? "folder" : "file")
            .raw("shared_with", JsonObject().str("access", "Just me").done())
            .str("created_time", isoDateCompactOffset(e.mtime))
            .str("updated_time", isoDateCompactOffset(e.mtime))
            .str("client_updated_time", isoDateCompactOffset(e.mtime));
        data.raw(o.done());
    }
    JsonObject reply;
    reply.raw("data", data.done());
    // SIZE_MAX stands for no limit and must be ruled out before the addition, which would
    // otherwise wrap. The next link repeats the id as the client gave it.
    if (limit != SIZE_MAX && offset + limit < entries.size()) {
        std::string next = base() + "/v5.0/" + id + "/files?limit=" + std::to_string(limit) +
                           "&offset=" + std::to_string(offset + limit);
        reply.raw("paging", JsonObject().str("next", next).done());
    }
    setJson(res, 200, reply.done());
}

// Makes a link for a file or folder; an empty path means the root, which has no name and so
// appears as "Dropbox" in the address.
void Emulator::Impl::dropboxShare(const std::string& rawPath, httplib::Response& res) {
    std::string path = rawPath.empty() ? "/" : rawPath;
    auto self = tree.stat(path);
    if (!self) return error(Dropbox, 404, res, path);
    // The key is the rev, so the link changes when the entry's size or time does.
    std::string key = tree.revision(Dropbox, *self);
    setJson(res, 200,
            JsonObject()
                .str("url", base() + "/s/" + key + "/" + percentEncode(self->name.empty() ? "Dropbox" : self->name))
                .str("expires", "Tue, 01 Jan 2030 00:00:00 +0000")
                .done());
}

// Serves both reading an item and creating its link. The folder flag must agree with what the id
// leads to; asking for a file under a folder's id gives 404.
void Emulator::Impl::boxShare(bool folder, const std::string& id, const httplib::Request& req, httplib::Response& res) {
    auto path = tree.pathForId(Box, id);
    auto self = path ? tree.stat(*path) : std::nullopt;
    if (!self || self->isDir != folder) return error(Box, 404, res);
    JsonObject o;
    o.str("type", folder ? "folder" : "file").str("id", id).str("etag", "1").str("name", self->name)
        .num("size", static_cast<std::int64_t>(self->size)).str("modified_at", isoDateOffset(self->mtime));
    // The body is searched as text, not parsed, and the created link is not stored. A request that
    // is not such a PUT therefore reports the link as null, even after an earlier PUT.
    if (req.method == "PUT" && req.body.find("\"shared_link\"") != std::string::npos) {
        // Derived from the path alone, so repeated requests give the same address even after the
        // contents change.
        std::string key = sha1Hex(self->path).substr(0, 32);
        JsonObject link;
        link.str("url", base() + "/s/" + key);
        if (folder) link.null("download_url");
        else link.str("download_url", base() + "/s/" + key + "/download");
        link.null("vanity_url").boolean("is_password_enabled", false).null("unshared_at")
            .num("download_count", 0).num("preview_count", 0).str("access", "open")
            .raw("permissions", JsonObject().boolean("can_download", true).boolean("can_preview", true).done());
        o.raw("shared_link", link.done());
    } else {
        o.null("shared_link");
    }
    setJson(res, 200, o.done());
}

// Works for files and folders alike. The key comes from the path, so asking again for the same
// item gives the same link.
void Emulator::Impl::skydriveLink(const std::string& id, httplib::Response& res) {
    auto path = tree.pathForId(SkyDrive, id);
    auto self = path ? tree.stat(*path) : std::nullopt;
    if (!self) return error(SkyDrive, 404, res);
    setJson(res, 200,
            JsonObject()
                .str("link", base() + "/redir?resid=" + percentEncode(id) + "&authkey=!" +
                                 sha1Hex(self->path).substr(0, 12))
                .done());
}

}  // namespace cloudemu

/*
 * Builds the search requests of four cloud services and turns their JSON replies into records laid
 * out like those of a folder listing. searchAddress gives the first page, and
 * BLSearchReader::addPage then reads each body twice: paging_ finds the next address in it, and
 * the loop adds its items to found_ until the entry limit. locate fills in where an item lies as
 * far as the reply tells. Where only a parent's id is known, parentLookupAddress and
 * readParentLookup let a caller climb folder by folder.
 */
#include "cloud/cloud_search.h"

#include <algorithm>
#include <limits>

#include "cloud/date_text.h"
#include "cloud/name_order.h"
#include "cloud/service.h"
#include "cloud/url_text.h"
#include "foundation/json.h"
#include "foundation/path_utils.h"

namespace bl {

using foundation::NSDate;
using objc::Value;

namespace {

// A role missing from the table gives an empty base, so the address then starts with its path.
std::string base(const char* role) {
    const auto hosts = serviceHosts();
    auto it = hosts.find(role);
    return it == hosts.end() ? std::string() : it->second;
}

// The listing's fields, and where each item lies.
constexpr const char* kBoxFields = "name,size,content_modified_at,sha1,path_collection";
// The service sends back only the fields named here. locate depends on parents(id,isRoot), and
// paging on nextPageToken.
constexpr const char* kDriveFields =
    "nextPageToken,items(mimeType,title,fileSize,modifiedDate,etag,id,downloadUrl,parents(id,isRoot))";

// Accepts a number or decimal text. Text is read up to its first character that is no digit, so
// "12ab" gives 12 and "-5" gives 0; any other kind of value counts as 0.
std::int64_t sizeOf(const Value& v) {
    if (v.isString()) {
        // Digits past what a size can hold stop there: a service's text
        // must not overflow the count.
        constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max() / 10 - 9;
        std::int64_t n = 0;
        for (char c : v.str()) {
            // Testing n before it is multiplied keeps the next step in range: at n = kMost, n * 10
            // + 9 is still below the 64-bit maximum.
            if (c < '0' || c > '9' || n > kMost) break;
            n = n * 10 + (c - '0');
        }
        return n;
    }
    return v.isNumber() ? v.toInt() : 0;
}

// Services mark folders in three ways: by a true value, by the mere presence of a key, or by one
// exact text. The presence marker is tested before the text comparison, as it is no text that a
// reply would hold.
bool isFolder(const BLCloudService& d, const Value& item) {
    Value type = walkKeyPath(item, d.typeKey);
    if (!d.folderValue) return type.toBool();
    if (*d.folderValue == kPresenceMarker) return !type.isNil();
    return type.isString() && type.str() == *d.folderValue;
}

// Brings integer ids to text so that ids have one form. Anything else gives an empty string, which
// the callers take as no id.
std::string idText(const Value& v) {
    if (v.isString()) return v.str();
    if (v.isInteger()) return std::to_string(v.toInt());
    return {};
}

// Where an item lies, as far as the reply tells.
void locate(int svc, const Value& item, const std::string& rawName, BLSearchResult& r) {
    auto* dict = item.as<NSDictionary>();
    switch (svc) {
        case kDropbox:
            r.folderPath = foundation::deletingLastPathComponent(rawName);
            break;
        case kBox: {
            // From the root ("All Files") down to the item's folder.
            auto* entries = walkKeyPath(item, std::string("path_collection") + '\0' + "entries").as<NSArray>();
            // Leaves folderPath empty, meaning unknown; a list that holds just the root gives "/"
            // instead.
            if (!entries) break;
            std::string path = "/";
            for (std::size_t i = 0; i < entries->count(); ++i) {
                Value e = entries->objectAtIndex(i);
                // Entry 0 is the root, whose display name is not part of a path. For the root,
                // Docs and Work, the path grows to "/Docs" and then "/Docs/Work", and both are
                // noted with their ids.
                if (i == 0) continue;
                path = itemPath(path, walkKeyPath(e, "name").str());
                r.ancestors.emplace_back(path, idText(walkKeyPath(e, "id")));
            }
            r.folderPath = path;
            break;
        }
        case kGoogleDrive: {
            auto* parents = dict ? dict->objectForKey("parents").as<NSArray>() : nullptr;
            if (!parents || parents->count() == 0) break;
            // Only the first parent counts, even if the item has several. A parent that is the
            // root settles the path at once and needs no lookup.
            Value first = parents->objectAtIndex(0);
            if (walkKeyPath(first, "isRoot").toBool()) r.folderPath = "/";
            else r.parentID = idText(walkKeyPath(first, "id"));
            break;
        }
        case kSkyDrive:
            r.parentID = idText(walkKeyPath(item, "parent_id"));
            break;
    }
    // Brings paths to one form: "Docs/" becomes "/Docs". The size test keeps a lone "/", and an
    // empty path stays empty because that means unknown.
    if (r.folderPath.size() > 1 && r.folderPath.back() == '/') r.folderPath.pop_back();
    if (!r.folderPath.empty() && r.folderPath.front() != '/') r.folderPath.insert(0, "/");
}

}  // namespace

// The text it's becomes 'it\'s'. Backslashes are escaped too, or one at the end of the text would
// swallow the closing quote.
std::string driveQueryLiteral(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string searchAddress(int svc, std::string_view folderPath, std::string_view query) {
    // Drive does not use this value: its query is first quoted as a literal and the whole
    // expression is encoded afterwards, so encoding it here as well would do it twice.
    const std::string q = escapeQueryValue(query);
    switch (svc) {
        case kDropbox:
            return base("dropbox.api") + "/1/search/dropbox" + escapePath(folderPath) + "?query=" + q;
        case kBox:
            return base("box.api") + "/2.0/search?query=" + q + "&fields=" + escapeQueryValue(kBoxFields);
        case kGoogleDrive:
            return base("google.apis") + "/drive/v2/files?fields=" + escapeQueryValue(kDriveFields) +
                   "&q=" + escapeQueryValue("title contains " + driveQueryLiteral(query) + " and not trashed");
        case kSkyDrive:
            return base("skydrive.api") + "/v5.0/me/skydrive/search?q=" + q;
    }
    return {};
}

std::optional<std::string> parentLookupAddress(int svc, std::string_view id) {
    if (svc == kGoogleDrive)
        return base("google.apis") + "/drive/v2/files/" + escapePath(id) + "?fields=title%2Cparents%28id%2CisRoot%29";
    if (svc == kSkyDrive) return base("skydrive.api") + "/v5.0/" + escapePath(id);
    return std::nullopt;
}

// Sets only the fields the reply settles, so pass a fresh `out`: for a Drive root, for example,
// parentID and atRoot stay as they came in.
bool readParentLookup(int svc, const std::string& body, BLParentLookup& out) {
    Value reply = foundation::parseJSON(body).valueOr({});
    if (!reply.as<NSDictionary>()) return false;
    if (svc == kGoogleDrive) {
        out.name = walkKeyPath(reply, "title").str();
        auto* parents = walkKeyPath(reply, "parents").as<NSArray>();
        // A Drive folder that lists no parents is taken for the root, which ends the climb.
        out.isRoot = !parents || parents->count() == 0;
        if (!out.isRoot) {
            Value first = parents->objectAtIndex(0);
            out.parentID = idText(walkKeyPath(first, "id"));
            out.atRoot = walkKeyPath(first, "isRoot").toBool();
        }
        return true;
    }
    if (svc == kSkyDrive) {
        out.name = walkKeyPath(reply, "name").str();
        out.parentID = idText(walkKeyPath(reply, "parent_id"));
        out.isRoot = out.parentID.empty();
        return true;
    }
    return false;
}

// The query is copied, not moved, into query_, because searchAddress still needs it in the next
// initializer.
BLSearchReader::BLSearchReader(int svc, Ref<NSDictionary> account, std::string folderPath, std::string query,
                               BLListingLimits limits)
    : service_(svc), query_(query), paging_(svc, account, folderPath, searchAddress(svc, folderPath, query), limits) {}

std::optional<std::string> BLSearchReader::addPage(const std::string& body) {
    const BLCloudService& d = service[static_cast<std::size_t>(service_)];
    Value reply = foundation::parseJSON(body).valueOr({});
    // Dropbox answers with the list itself.
    auto* items = service_ == kDropbox ? reply.as<NSArray>() : walkKeyPath(reply, d.contentsKey).as<NSArray>();
    // Called before the check for items, so that the pager sees every body and its answer is
    // returned even when the page has no list.
    std::optional<std::string> next = paging_.addPage(body);
    if (!items) return next;
    const DateTextReader dates(d.dateFormat);
    // found_ grows across pages, so the limit holds for the whole search and not for one page.
    for (std::size_t i = 0; i < items->count() && found_.size() < paging_.limits().entries; ++i) {
        Value item = items->objectAtIndex(i);
        const std::string rawName = walkKeyPath(item, d.nameKey).str();
        std::string name = d.nameIsPath ? foundation::lastPathComponent(rawName) : rawName;
        // Skips names that could not stand for one item in a folder path.
        if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) continue;
        // A slash inside a name would split the path, so "a/b" becomes "a:b". This must follow the
        // cut to the last component, which needs the real slashes.
        std::replace(name.begin(), name.end(), '/', ':');
        BLSearchResult r;
        r.name = name;
        r.folder = isFolder(d, item);
        if (d.idKey) r.id = idText(walkKeyPath(item, *d.idKey));
        locate(service_, item, rawName, r);
        Value date = walkKeyPath(item, d.dateKey);
        const double modified = date.isString() ? dates.read(date.str()).value_or(0) : 0;
        // The order of the fields is their meaning. A date that is missing or unreadable is stored
        // as 0, the start of 1970.
        std::vector<Value> rec{Value(name), Value(NSDate::fromUnix(modified)),
                               Value(sizeOf(walkKeyPath(item, d.sizeKey)))};
        if (!r.folder) {
            Value revision = d.revisionKey ? walkKeyPath(item, *d.revisionKey) : Value();
            // False holds the place of a missing revision or address, so that the id stays the
            // sixth field.
            rec.emplace_back(revision.isString() ? revision : Value(false));
            Value uri = d.fileURIKey ? walkKeyPath(item, *d.fileURIKey) : Value();
            rec.emplace_back(uri.isString() ? uri : Value(false));
            if (!r.id.empty()) rec.emplace_back(r.id);
        }
        r.record = NSArray::create(std::move(rec));
        found_.push_back(std::move(r));
    }
    return next;
}

// Sorts a copy and leaves found_ alone, so it can be called between pages too. The names are views
// into found_ and valid only while it does not change.
std::vector<BLSearchResult> BLSearchReader::results() const {
    std::vector<std::string_view> names;
    std::vector<std::uint8_t> groups;
    for (const BLSearchResult& r : found_) {
        names.emplace_back(r.name);
        groups.push_back(r.folder ? 0 : 1);
    }
    std::vector<BLSearchResult> sorted;
    sorted.reserve(found_.size());
    for (std::uint32_t i : orderNames(names, groups)) sorted.push_back(found_[i]);
    return sorted;
}

}  // namespace bl

#include "cloud/service.h"

#include "foundation/collections.h"
#include "objc/format.h"

namespace bl {

namespace {

using Hosts = std::map<std::string, std::string>;

// A function-local table: the start-up code may ask for it before this
// file's globals would have been constructed.
const Hosts& defaultHosts() {
    static const Hosts* hosts = [] {
        auto* h = new Hosts{{std::string(kLoopbackRole.name), std::string(kLoopbackRole.defaultBaseURL)}};
        for (const ServiceIdentity& s : kServices)
            for (std::size_t i = 0; i < s.hostRoleCount(); ++i)
                h->emplace(s.hostRoles[i].name, s.hostRoles[i].defaultBaseURL);
        return h;
    }();
    return *hosts;
}

// The base URL of a host role in the table being built.
struct Roles {
    const Hosts& hosts;
    std::string operator()(std::string_view role) const { return hosts.at(std::string(role)); }
};

// The strptime syntax that reads a service's dates; the zone is read apart.
const char* dateFormatOf(DateStyle style) {
    switch (style) {
        case DateStyle::RFC1123:
            return "%a, %d %b %Y %H:%M:%S %z";
        case DateStyle::ISOOffset:
        case DateStyle::ISOMillisZulu:
        case DateStyle::ISOCompactOffset:
            return "%Y-%m-%dT%H:%M:%S";
    }
    return nullptr;
}

// Joins two dictionary keys with a NUL, the separator that walkKeyPath splits on. The NUL is
// appended as a character because a plain literal with one inside would be cut short there when
// turned into a string.
std::string keyPath(std::string_view a, std::string_view b) {
    std::string k(a);
    k += '\0';
    k += b;
    return k;
}

BLCloudService dropbox(const Roles& at) {
    BLCloudService d;
    d.authorizeURL = at("dropbox.web") + "/1/oauth2/authorize?";
    d.tokenURL = at("dropbox.api") + "/1/oauth2/token";
    d.accountInfoURL = at("dropbox.api") + "/1/account/info";
    d.nameKeyPath = "display_name";
    d.emailKeyPath = "email";
    d.uidKeyPath = "uid";
    d.listURLFormat = at("dropbox.api") + "/1/metadata/dropbox%@?hash=%@";
    d.listHashKey = "hash";
    d.contentsKey = "contents";
    d.typeKey = "is_dir";
    d.folderValue = std::nullopt;
    d.nameKey = "path";
    d.nameIsPath = true;
    d.sizeKey = "bytes";
    d.dateKey = "modified";
    d.revisionKey = "rev";
    d.downloadURLFormat = at("dropbox.content") + "/1/files/dropbox%@";
    d.linkURLFormat = at("dropbox.api") + "/1/shares/dropbox%@";
    d.linkMethod = "POST";
    d.linkKeyPath = "url";
    return d;
}

BLCloudService box(const Roles& at) {
    BLCloudService b;
    b.authorizeURL = at("box.web") + "/api/oauth2/authorize?";
    b.tokenURL = at("box.web") + "/api/oauth2/token";
    b.accountInfoURL = at("box.api") + "/2.0/users/me";
    b.nameKeyPath = "name";
    b.emailKeyPath = "login";
    b.uidKeyPath = "id";
    b.listURLFormat = at("box.api") + "/2.0/folders/%@/items?fields=name,size,content_modified_at,sha1";
    b.contentsKey = "entries";
    b.typeKey = "type";
    b.folderValue = "folder";
    b.nameKey = "name";
    b.sizeKey = "size";
    b.dateKey = "content_modified_at";
    b.revisionKey = "sha1";
    b.idKey = "id";
    b.downloadURLFormat = at("box.api") + "/2.0/files/%@/content";
    b.linkURLFormat = at("box.api") + "/2.0/files/%@";
    b.folderLinkURLFormat = at("box.api") + "/2.0/folders/%@";
    b.linkMethod = "PUT";
    b.linkKeyPath = keyPath("shared_link", "url");
    b.linkBody = "{\"shared_link\":{}}";
    b.paging = Paging::Offset;
    b.pageKeyPath = "total_count";
    b.pageQueryFormat = "&offset=%ld&limit=%ld";
    b.pageSize = 1000;
    return b;
}

BLCloudService googleDrive(const Roles& at) {
    BLCloudService g;
    g.authorizeURL = at("google.accounts") + "/o/oauth2/auth?scope=profile%20email%20" + at("google.apis") +
                     "/auth/drive.readonly&";
    g.tokenURL = at("google.accounts") + "/o/oauth2/token";
    g.accountInfoURL = at("google.apis") + "/oauth2/v2/userinfo";
    g.nameKeyPath = "name";
    g.emailKeyPath = "email";
    g.uidKeyPath = "id";
    // The field list asks for nextPageToken as well: without it the service
    // leaves the token out and a folder past one page is cut short. Pages
    // are of the most the service gives (1000; 100 unless asked): a large
    // folder in a tenth of the round trips.
    g.listURLFormat = at("google.apis") +
                      "/drive/v2/"
                      "files?maxResults=1000&fields=nextPageToken%%2Citems%%28mimeType%%2Ctitle%%2CfileSize%%"
                      "2CmodifiedDate%%2Cetag%%2Cid"
                      "%%2CdownloadUrl%%29&q=%%22%@%%22%%20in%%20parents%%20and%%20not%%20trashed";
    g.contentsKey = "items";
    g.typeKey = "mimeType";
    g.folderValue = "application/vnd.google-apps.folder";
    g.nameKey = "title";
    g.sizeKey = "fileSize";
    g.dateKey = "modifiedDate";
    g.revisionKey = "etag";
    g.idKey = "id";
    g.fileURIKey = "downloadUrl";
    g.linkURLFormat = at("google.apis") + "/drive/v2/files/%@?fields=alternateLink";
    g.linkMethod = "GET";
    g.linkKeyPath = "alternateLink";
    g.paging = Paging::Token;
    g.pageKeyPath = "nextPageToken";
    g.pageQueryFormat = "&pageToken=%@";
    return g;
}

BLCloudService skyDrive(const Roles& at) {
    BLCloudService s;
    s.authorizeURL = at("skydrive.login") +
                     "/oauth20_authorize.srf?scope=wl.basic%20wl.emails%20wl.offline_access%20wl.skydrive&";
    s.tokenURL = at("skydrive.login") + "/oauth20_token.srf";
    s.accountInfoURL = at("skydrive.api") + "/v5.0/me";
    s.nameKeyPath = "name";
    s.emailKeyPath = keyPath("emails", "account");
    s.uidKeyPath = "id";
    s.listURLFormat = at("skydrive.api") + "/v5.0/%@/files";
    s.contentsKey = "data";
    s.typeKey = "count";
    s.folderValue = std::string(kPresenceMarker);
    s.nameKey = "name";
    s.sizeKey = "size";
    s.dateKey = "updated_time";
    s.idKey = "id";
    s.downloadURLFormat = at("skydrive.api") + "/v5.0/%@/content";
    s.linkURLFormat = at("skydrive.api") + "/v5.0/%@/shared_read_link";
    s.linkMethod = "GET";
    s.linkKeyPath = "link";
    s.paging = Paging::Link;
    s.pageKeyPath = keyPath("paging", "next");
    return s;
}

// What the identity table says of a service, and the rest of its descriptor.
BLCloudService describe(const ServiceIdentity& id, const Roles& at) {
    BLCloudService d;
    switch (id.index) {
        case kDropbox:
            d = dropbox(at);
            break;
        case kBox:
            d = box(at);
            break;
        case kGoogleDrive:
            d = googleDrive(at);
            break;
        case kSkyDrive:
            d = skyDrive(at);
            break;
    }
    d.name = id.displayName;
    d.redirectURI = at(id.redirectRole) + std::string(id.redirectPath);
    d.dateFormat = dateFormatOf(id.dateStyle);
    if (id.foldersByID) d.rootID = std::string(id.rootID);
    return d;
}

std::array<BLCloudService, kServiceCount> build(const Hosts& h) {
    std::array<BLCloudService, kServiceCount> t;
    for (const ServiceIdentity& id : kServices) t[static_cast<std::size_t>(id.index)] = describe(id, Roles{h});
    return t;
}

// The hosts now in force, starting as a copy of the defaults so that overrides leave
// defaultServiceHosts unchanged.
Hosts& currentHosts() {
    static Hosts h = defaultHosts();
    return h;
}

// Built from the defaults on first use, later assigned in place by setServiceHosts. A reference to
// an entry therefore stays valid but shows the new values, while pointers into its old strings do
// not survive.
std::array<BLCloudService, kServiceCount>& serviceTable() {
    static std::array<BLCloudService, kServiceCount> t = build(defaultHosts());
    return t;
}

std::array<BLCloudClient, kServiceCount>& clientTable() {
    static std::array<BLCloudClient, kServiceCount> t;
    return t;
}

// Spelled out as ASCII ranges so that the answer does not depend on the C locale. Anything else,
// such as "/", "?", "@" or "_", is refused.
bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Why a base URL is refused; empty when it is sound.
std::string baseURLProblem(std::string_view url) {
    std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return "has no scheme";
    std::string_view scheme = url.substr(0, sep);
    if (scheme != "http" && scheme != "https") return "scheme is not http or https";
    std::string_view rest = url.substr(sep + 3);
    std::string_view host = rest, port;
    if (!rest.empty() && rest.front() == '[') {  // IPv6 literal
        std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return "has an unclosed address";
        host = rest.substr(0, close + 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return "has something after the host";
            port = rest.substr(1);
            if (port.empty()) return "has an empty port";
        }
    } else {
        std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty()) return "has an empty port";
        }
        if (host.empty()) return "has no host";
        for (char c : host)
            if (!isHostChar(c)) return "has a path, query or bad character after the host";
    }
    if (port.size() > 5) return "has a bad port";
    unsigned long p = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return "has a bad port";
        p = p * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!port.empty() && (p == 0 || p > 65535)) return "has a bad port";
    return {};
}

}  // namespace

foundation::Result<void> checkBaseURL(std::string_view url) {
    if (std::string why = baseURLProblem(url); !why.empty()) return foundation::Failure{"refused base URL", why};
    return {};
}

// An index outside the table throws std::out_of_range.
const BLCloudService& ServiceTable::operator[](std::size_t index) const { return serviceTable().at(index); }
const BLCloudClient& ClientTable::operator[](std::size_t index) const { return clientTable().at(index); }

void setClients(std::array<BLCloudClient, kServiceCount> clients) { clientTable() = std::move(clients); }

foundation::Result<void> setServiceHosts(const std::map<std::string, std::string>& roleToBaseURL) {
    std::string problems;
    auto problem = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
    Hosts next = currentHosts();
    for (const auto& [role, url] : roleToBaseURL) {
        auto it = next.find(role);
        if (it == next.end()) {
            problem("unknown host role '" + role + "'");
            continue;
        }
        std::string base = url;
        while (!base.empty() && base.back() == '/') base.pop_back();
        if (std::string why = baseURLProblem(base); !why.empty()) {
            problem("base URL of '" + role + "' " + why + ": " + url);
            continue;
        }
        it->second = std::move(base);
    }
    if (!problems.empty()) return foundation::Failure{"service hosts", problems};
    currentHosts() = next;
    serviceTable() = build(next);
    return {};
}

std::map<std::string, std::string> serviceHosts() { return currentHosts(); }

const std::map<std::string, std::string>& defaultServiceHosts() { return defaultHosts(); }

int serviceIndexNamed(std::string_view word) {
    const ServiceIdentity* s = serviceIdentityNamed(word);
    return s ? s->index : -1;
}

std::string serviceWordList() {
    std::string out;
    for (int i = 0; i < kServiceCount; ++i) {
        if (i > 0) out += i + 1 == kServiceCount ? " or " : ", ";
        out += kServices[i].word;
    }
    return out;
}

objc::Value walkKeyPath(const objc::Value& root, std::string_view keyPath) {
    objc::Value current = root;
    std::size_t start = 0;
    while (true) {
        std::size_t end = keyPath.find('\0', start);
        std::string_view key = keyPath.substr(start,
                                              end == std::string_view::npos ? std::string_view::npos : end - start);
        auto* dict = current.as<foundation::NSDictionary>();
        if (!dict) return {};
        auto it = dict->map().find(key);
        if (it == dict->map().end()) return {};
        current = it->second;
        if (end == std::string_view::npos) return current;
        start = end + 1;
    }
}

// The arguments fill the placeholders in order, so their number and kinds must match the template.
// A doubled percent sign comes out single, which is how "%%2C" in a template becomes the escape
// "%2C".
std::string fillTemplate(std::string_view format, std::initializer_list<objc::Value> args) {
    return objc::stringWithFormat(format, objc::Args(args.begin(), args.size()));
}

}  // namespace bl

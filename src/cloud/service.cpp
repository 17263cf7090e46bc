#include "cloud/service.h"

#include "foundation/collections.h"
#include "objc/format.h"

namespace bl {

namespace {

using Hosts = std::map<std::string, std::string>;

// A function-local table: the start-up code may ask for it before this
// file's globals would have been constructed.
const Hosts& defaultHosts() {
    static const Hosts* hosts = new Hosts{
    {"dropbox.web", "https://www.dropbox.com"},
    {"dropbox.api", "https://api.dropbox.com"},
    {"dropbox.content", "https://api-content.dropbox.com"},
    {"box.web", "https://www.box.com"},
    {"box.api", "https://api.box.com"},
    {"google.accounts", "https://accounts.google.com"},
    {"google.apis", "https://www.googleapis.com"},
    {"skydrive.login", "https://login.live.com"},
    {"skydrive.api", "https://apis.live.net"},
        {"loopback", "http://localhost"},
    };
    return *hosts;
}

std::string keyPath(std::string_view a, std::string_view b) {
    std::string k(a);
    k += '\0';
    k += b;
    return k;
}

std::array<BLCloudService, kServiceCount> build(const Hosts& h) {
    auto at = [&](const char* role) { return h.at(role); };
    std::array<BLCloudService, kServiceCount> t;

    BLCloudService& d = t[kDropbox];
    d.name = "Dropbox";
    d.authorizeURL = at("dropbox.web") + "/1/oauth2/authorize?";
    d.tokenURL = at("dropbox.api") + "/1/oauth2/token";
    d.redirectURI = at("loopback");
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
    d.dateFormat = "%a, %d %b %Y %H:%M:%S %z";
    d.revisionKey = "rev";
    d.downloadURLFormat = at("dropbox.content") + "/1/files/dropbox%@";
    d.linkURLFormat = at("dropbox.api") + "/1/shares/dropbox%@";
    d.linkMethod = "POST";
    d.linkKeyPath = "url";

    BLCloudService& b = t[kBox];
    b.name = "Box";
    b.authorizeURL = at("box.web") + "/api/oauth2/authorize?";
    b.tokenURL = at("box.web") + "/api/oauth2/token";
    b.redirectURI = at("loopback");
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
    b.dateFormat = "%Y-%m-%dT%H:%M:%S";
    b.revisionKey = "sha1";
    b.idKey = "id";
    b.rootID = "0";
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

    BLCloudService& g = t[kGoogleDrive];
    g.name = "Google Drive";
    g.authorizeURL = at("google.accounts") + "/o/oauth2/auth?scope=profile%20email%20" + at("google.apis") +
                     "/auth/drive.readonly&";
    g.tokenURL = at("google.accounts") + "/o/oauth2/token";
    g.redirectURI = at("loopback");
    g.accountInfoURL = at("google.apis") + "/oauth2/v2/userinfo";
    g.nameKeyPath = "name";
    g.emailKeyPath = "email";
    g.uidKeyPath = "id";
    // The field list asks for nextPageToken as well: without it the service
    // leaves the token out and a folder past one page is cut short.
    g.listURLFormat = at("google.apis") +
                      "/drive/v2/files?fields=nextPageToken%%2Citems%%28mimeType%%2Ctitle%%2CfileSize%%2CmodifiedDate%%2Cetag%%2Cid"
                      "%%2CdownloadUrl%%29&q=%%22%@%%22%%20in%%20parents%%20and%%20not%%20trashed";
    g.contentsKey = "items";
    g.typeKey = "mimeType";
    g.folderValue = "application/vnd.google-apps.folder";
    g.nameKey = "title";
    g.sizeKey = "fileSize";
    g.dateKey = "modifiedDate";
    g.dateFormat = "%Y-%m-%dT%H:%M:%S";
    g.revisionKey = "etag";
    g.idKey = "id";
    g.rootID = "root";
    g.fileURIKey = "downloadUrl";
    g.linkURLFormat = at("google.apis") + "/drive/v2/files/%@?fields=alternateLink";
    g.linkMethod = "GET";
    g.linkKeyPath = "alternateLink";
    g.paging = Paging::Token;
    g.pageKeyPath = "nextPageToken";
    g.pageQueryFormat = "&pageToken=%@";

    BLCloudService& s = t[kSkyDrive];
    s.name = "SkyDrive";
    s.authorizeURL = at("skydrive.login") +
                     "/oauth20_authorize.srf?scope=wl.basic%20wl.emails%20wl.offline_access%20wl.skydrive&";
    s.tokenURL = at("skydrive.login") + "/oauth20_token.srf";
    s.redirectURI = at("skydrive.login") + "/oauth20_desktop.srf";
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
    s.dateFormat = "%Y-%m-%dT%H:%M:%S";
    s.idKey = "id";
    s.rootID = "me/skydrive";
    s.downloadURLFormat = at("skydrive.api") + "/v5.0/%@/content";
    s.linkURLFormat = at("skydrive.api") + "/v5.0/%@/shared_read_link";
    s.linkMethod = "GET";
    s.linkKeyPath = "link";
    s.paging = Paging::Link;
    s.pageKeyPath = keyPath("paging", "next");
    return t;
}

Hosts& currentHosts() {
    static Hosts h = defaultHosts();
    return h;
}

std::array<BLCloudService, kServiceCount>& serviceTable() {
    static std::array<BLCloudService, kServiceCount> t = build(defaultHosts());
    return t;
}

std::array<BLCloudClient, kServiceCount>& clientTable() {
    static std::array<BLCloudClient, kServiceCount> t;
    return t;
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

std::string checkBaseURL(std::string_view url) {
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

const BLCloudService& ServiceTable::operator[](std::size_t index) const { return serviceTable().at(index); }
const BLCloudClient& ClientTable::operator[](std::size_t index) const { return clientTable().at(index); }

void setClients(std::array<BLCloudClient, kServiceCount> clients) { clientTable() = std::move(clients); }

std::vector<std::string> setServiceHosts(const std::map<std::string, std::string>& roleToBaseURL) {
    std::vector<std::string> problems;
    Hosts next = currentHosts();
    for (const auto& [role, url] : roleToBaseURL) {
        auto it = next.find(role);
        if (it == next.end()) {
            problems.push_back("unknown host role '" + role + "'");
            continue;
        }
        std::string base = url;
        while (!base.empty() && base.back() == '/') base.pop_back();
        if (std::string why = checkBaseURL(base); !why.empty()) {
            problems.push_back("base URL of '" + role + "' " + why + ": " + url);
            continue;
        }
        it->second = std::move(base);
    }
    if (!problems.empty()) return problems;
    currentHosts() = next;
    serviceTable() = build(next);
    return {};
}

std::map<std::string, std::string> serviceHosts() { return currentHosts(); }

const std::map<std::string, std::string>& defaultServiceHosts() { return defaultHosts(); }

int serviceIndexNamed(std::string_view word) {
    static constexpr std::string_view kWords[] = {"dropbox", "box", "gdrive", "skydrive"};
    for (int i = 0; i < kServiceCount; ++i)
        if (word == kWords[i]) return i;
    return -1;
}

objc::Value walkKeyPath(const objc::Value& root, std::string_view keyPath) {
    objc::Value current = root;
    std::size_t start = 0;
    while (true) {
        std::size_t end = keyPath.find('\0', start);
        std::string_view key = keyPath.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto* dict = current.as<foundation::NSDictionary>();
        if (!dict) return {};
        auto it = dict->map().find(key);
        if (it == dict->map().end()) return {};
        current = it->second;
        if (end == std::string_view::npos) return current;
        start = end + 1;
    }
}

std::string fillTemplate(std::string_view format, std::initializer_list<objc::Value> args) {
    return objc::stringWithFormat(format, objc::Args(args.begin(), args.size()));
}

}  // namespace bl

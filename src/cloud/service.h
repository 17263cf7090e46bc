#pragma once
// The table that drives the generic cloud client: one descriptor per service,
// indexed by the service index of the identity table (common/
// service_identity.h), the OAuth client strings of each service, and the account keys under which
// the account information is stored.
//
// Host roles (named, with their defaults, by the identity table). Every
// address of the table is built from the base URL (scheme://host[:port]) of
// one host role, so that a user can point the whole table at another server,
// the emulator for instance:
//   "dropbox.web"      Dropbox authorization page
//   "dropbox.api"      Dropbox token, account, metadata and shares
//   "dropbox.content"  Dropbox file content
//   "box.web"          Box authorization page and token
//   "box.api"          everything else of Box
//   "box.upload"       Box file uploads
//   "google.accounts"  Google authorization page and token
//   "google.apis"      everything else of Google Drive, and its scope address
//   "skydrive.login"   SkyDrive authorization page, token, desktop redirect
//   "skydrive.api"     everything else of SkyDrive
//   "loopback"         the redirect address of Dropbox, Box and Google Drive
// The defaults are the real services' hosts.
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/service_identity.h"
#include "foundation/result.h"
#include "objc/value.h"

namespace bl {

// How a listing that the service splits into pages is followed to its end.
enum class Paging {
    None,    // one reply holds the whole folder
    Offset,  // the reply counts all entries; the next page starts at an offset
    Token,   // the reply carries a continuation token for the next request
    Link,    // the reply carries the complete address of the next page
};

// A text of exactly one NUL character: the entry is a folder when the type
// key is present at all.
inline constexpr std::string_view kPresenceMarker{"\0", 1};

struct BLCloudService {
    std::string name;
    std::string authorizeURL;
    std::string tokenURL;
    std::string redirectURI;
    std::string accountInfoURL;
    std::string nameKeyPath;    // key path: keys joined by NUL
    std::string emailKeyPath;   // key path
    std::string uidKeyPath;     // key path
    std::string listURLFormat;  // template
    std::optional<std::string> listHashKey;
    std::string contentsKey;
    std::string typeKey;
    std::optional<std::string> folderValue;  // none: boolean; kPresenceMarker: presence; else: equal text
    std::string nameKey;
    bool nameIsPath = false;
    std::string sizeKey;
    std::string dateKey;
    const char* dateFormat = nullptr;  // strptime syntax
    std::optional<std::string> revisionKey;
    std::optional<std::string> idKey;
    std::optional<std::string> rootID;
    std::optional<std::string> fileURIKey;
    std::optional<std::string> downloadURLFormat;    // template
    std::string linkURLFormat;                       // template
    std::optional<std::string> folderLinkURLFormat;  // template
    std::string linkMethod;
    std::string linkKeyPath;         // key path
    const char* linkBody = nullptr;  // raw bytes, or none

    // Paging of large folders.
    Paging paging = Paging::None;
    // Offset: the key of the total count. Token: the key of the token.
    // Link: the key path of the next address.
    std::optional<std::string> pageKeyPath;
    // Offset: appended with the next offset and page size ("%ld", "%ld").
    // Token: appended with the percent-escaped token ("%@").
    std::optional<std::string> pageQueryFormat;
    long pageSize = 0;  // Offset: entries asked for per page
};

struct BLCloudClient {
    std::string clientID;
    std::string clientSecret;
};

// Views of the tables held in function-local statics: the library's
// start-up code runs before its dynamically initialised globals would be
// ready, so the tables themselves are never such globals.
struct ServiceTable {
    const BLCloudService& operator[](std::size_t index) const;
    static constexpr std::size_t size() { return kServiceCount; }
};
struct ClientTable {
    const BLCloudClient& operator[](std::size_t index) const;
    static constexpr std::size_t size() { return kServiceCount; }
};
// The four descriptors; rebuilt only by setServiceHosts, at start-up.
inline constexpr ServiceTable service{};
// The client strings, filled from the start-up settings by setClients.
inline constexpr ClientTable client{};
// The account keys of the values at nameKeyPath, emailKeyPath, uidKeyPath.
inline constexpr std::array<const char*, 3> accountInfoKeys = {"uname", "user", "uid"};

void setClients(std::array<BLCloudClient, kServiceCount> clients);

// Replaces the base URL of the given host roles (others keep theirs) and
// rebuilds the four descriptors. A role that is unknown or a base URL that is
// not scheme://host[:port] leaves the whole table as it was, and the failure
// names every problem ("service hosts: P1; P2").
foundation::Result<void> setServiceHosts(const std::map<std::string, std::string>& roleToBaseURL);
// Refuses a base URL that is not scheme://host[:port] with an http or https
// scheme, saying why: a path or query there would change every address made
// from it.
foundation::Result<void> checkBaseURL(std::string_view url);
// The base URL of every host role as the table uses it now.
std::map<std::string, std::string> serviceHosts();
// The default base URL of every host role.
const std::map<std::string, std::string>& defaultServiceHosts();

// The service index of a lower-case service word (dropbox, box, gdrive,
// skydrive), or -1.
int serviceIndexNamed(std::string_view word);
// The service words in the table's order, for a message: "a, b or c".
std::string serviceWordList();

// Walks a key path over a parsed JSON answer; nil when a key is missing or a
// step is not a dictionary.
objc::Value walkKeyPath(const objc::Value& root, std::string_view keyPath);

// Fills a template in the platform's printf manner ("%@", "%s", "%ld", "%%");
// extra arguments are ignored.
std::string fillTemplate(std::string_view format, std::initializer_list<objc::Value> args);

}  // namespace bl

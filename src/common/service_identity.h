#pragma once
// Who the cloud services are: the one table that the library's descriptors
// and the cloud emulator both read. A service is added here first; every
// place that must then decide something about it refuses to build (a switch
// over ServiceIndex without a default, an array checked against
// kServiceCount) or fails the test that walks this table.
//
// Constant data only: the library's load-time initialiser may read it before
// any dynamically initialised global would be ready.
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace bl {

enum ServiceIndex : int { kDropbox = 0, kBox = 1, kGoogleDrive = 2, kSkyDrive = 3 };

// How a service writes the modification date of an entry.
enum class DateStyle {
    RFC1123,           // "Sat, 21 Aug 2010 22:31:20 +0000"
    ISOOffset,         // "2013-02-04T16:57:52-00:00"
    ISOMillisZulu,     // "2013-02-04T16:57:52.000Z"
    ISOCompactOffset,  // "2013-02-04T16:57:52+0000"
};

// What sets a service apart where the others agree.
enum ServiceQuirk : unsigned {
    kNoQuirks = 0,
    // Access tokens last until withdrawn; there is no refresh grant.
    kTokensNeverExpire = 1u << 0,
    // A refresh token works once; the reply carries its successor.
    kRefreshTokenOnce = 1u << 1,
    // A refresh reply leaves the refresh token out: the first one stays.
    kRefreshTokenSentOnce = 1u << 2,
    // A 401 reply has no body.
    kBareUnauthorized = 1u << 3,
    // A file's revision is the SHA-1 of its bytes, so it proves a download.
    kRevisionIsSHA1 = 1u << 4,
};

// A host that a service's addresses are built on, by the name a cloud
// settings file gives it, and the real service's address.
struct HostRole {
    std::string_view name;
    std::string_view defaultBaseURL;
};

inline constexpr std::size_t kMaxHostRoles = 3;

struct ServiceIdentity {
    ServiceIndex index;
    std::string_view word;                          // lower case, as commands and client ids name it
    std::string_view displayName;                   // as the user reads it
    std::array<HostRole, kMaxHostRoles> hostRoles;  // the unused ones have no name
    // The sign-in redirect: the base URL of this role followed by the path.
    std::string_view redirectRole;
    std::string_view redirectPath;
    bool foldersByID;         // false: items are addressed by their path
    std::string_view rootID;  // the root folder's id; empty when addressed by path
    DateStyle dateStyle;
    unsigned quirks;

    constexpr bool has(ServiceQuirk q) const { return (quirks & q) != 0; }
    constexpr std::size_t hostRoleCount() const {
        std::size_t n = 0;
        while (n < hostRoles.size() && !hostRoles[n].name.empty()) ++n;
        return n;
    }
};

// The redirect of the desktop clients: the loopback address, which no service
// owns, so that a user may point it elsewhere like any other role.
inline constexpr HostRole kLoopbackRole{"loopback", "http://localhost"};

inline constexpr ServiceIdentity kServices[] = {
    {kDropbox,
     "dropbox",
     "Dropbox",
     {{{"dropbox.web", "https://www.dropbox.com"},
       {"dropbox.api", "https://api.dropbox.com"},
       {"dropbox.content", "https://api-content.dropbox.com"}}},
     "loopback",
     "",
     false,
     "",
     DateStyle::RFC1123,
     kTokensNeverExpire},
    {kBox,
     "box",
     "Box",
     {{{"box.web", "https://www.box.com"},
       {"box.api", "https://api.box.com"},
       {"box.upload", "https://upload.box.com"}}},
     "loopback",
     "",
     true,
     "0",
     DateStyle::ISOOffset,
     kRefreshTokenOnce | kBareUnauthorized | kRevisionIsSHA1},
    {kGoogleDrive,
     "gdrive",
     "Google Drive",
     {{{"google.accounts", "https://accounts.google.com"}, {"google.apis", "https://www.googleapis.com"}}},
     "loopback",
     "",
     true,
     "root",
     DateStyle::ISOMillisZulu,
     kRefreshTokenSentOnce},
    {kSkyDrive,
     "skydrive",
     "SkyDrive",
     {{{"skydrive.login", "https://login.live.com"}, {"skydrive.api", "https://apis.live.net"}}},
     "skydrive.login",
     "/oauth20_desktop.srf",
     true,
     "me/skydrive",
     DateStyle::ISOCompactOffset,
     kNoQuirks},
};

// The size of every table indexed by a service.
inline constexpr int kServiceCount = static_cast<int>(std::size(kServices));

// A new service needs its enumerator too, so that the switches over
// ServiceIndex learn of it.
static_assert(kSkyDrive + 1 == kServiceCount, "every row of kServices has a ServiceIndex enumerator");

namespace service_identity_checks {
constexpr bool rowsAreWellFormed() {
    for (int i = 0; i < kServiceCount; ++i) {
        const ServiceIdentity& s = kServices[i];
        if (s.index != i || s.word.empty() || s.displayName.empty() || s.hostRoleCount() == 0) return false;
        // The root of a service that addresses by id has an id, and only then.
        if (s.foldersByID == s.rootID.empty()) return false;
        bool ownRedirect = s.redirectRole == kLoopbackRole.name;
        for (std::size_t r = 0; r < s.hostRoleCount(); ++r)
            ownRedirect = ownRedirect || s.redirectRole == s.hostRoles[r].name;
        if (!ownRedirect) return false;
        for (int j = 0; j < i; ++j)
            if (kServices[j].word == s.word) return false;
    }
    return true;
}
static_assert(rowsAreWellFormed(),
              "rows in index order, each with a word of its own, a name, host roles, a root and a redirect on its "
              "own role or the loopback");
}  // namespace service_identity_checks

// The row of a service index, or none when no service has it.
constexpr const ServiceIdentity* serviceIdentity(int index) {
    return index >= 0 && index < kServiceCount ? &kServices[index] : nullptr;
}

// The row of a lower-case service word (dropbox, box, gdrive, skydrive).
constexpr const ServiceIdentity* serviceIdentityNamed(std::string_view word) {
    for (const ServiceIdentity& s : kServices)
        if (s.word == word) return &s;
    return nullptr;
}

}  // namespace bl

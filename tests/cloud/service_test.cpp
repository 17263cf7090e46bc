#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "cloud/service.h"
#include "foundation/collections.h"

namespace {

using foundation::NSDictionary;
using objc::Ref;
using objc::Value;
using Text = std::optional<std::string>;

// A two-step key path is one string with a NUL byte between its keys. The NUL is added by count,
// since a C string literal would end at it and leave no separator: kp("emails", "account") has 6 +
// 1 + 7 = 14 bytes.
std::string kp(std::string a, std::string b) { return a + std::string(1, '\0') + b; }

// The place of a value in expected is also the index into bl::service, so both must keep the same
// order of services.
struct FieldCase {
    const char* field;
    std::function<Text(const bl::BLCloudService&)> get;
    std::array<Text, 4> expected;  // Dropbox, Box, Google Drive, SkyDrive
};

Text cText(const char* s) { return s ? Text(s) : std::nullopt; }
Text flag(bool b) { return b ? "set" : "clear"; }

const char* kDriveList =
    "https://www.googleapis.com/drive/v2/"
    "files?maxResults=1000&fields=nextPageToken%%2Citems%%28mimeType%%2Ctitle%%2CfileSize%%2CmodifiedDate"
    "%%2Cetag%%2Cid%%2CdownloadUrl%%29&q=%%22%@%%22%%20in%%20parents%%20and%%20not%%20trashed";

std::vector<FieldCase> fieldCases() {
    using S = const bl::BLCloudService&;
    const Text none;
    return {
        {"name", [](S s) { return Text(s.name); }, {"Dropbox", "Box", "Google Drive", "SkyDrive"}},
        {"authorizeURL",
         [](S s) { return Text(s.authorizeURL); },
         {"https://www.dropbox.com/1/oauth2/authorize?", "https://www.box.com/api/oauth2/authorize?",
          "https://accounts.google.com/o/oauth2/auth?scope=profile%20email%20"
          "https://www.googleapis.com/auth/drive.readonly&",
          "https://login.live.com/oauth20_authorize.srf?scope=wl.basic%20wl.emails%20wl.offline_access"
          "%20wl.skydrive&"}},
        {"tokenURL",
         [](S s) { return Text(s.tokenURL); },
         {"https://api.dropbox.com/1/oauth2/token", "https://www.box.com/api/oauth2/token",
          "https://accounts.google.com/o/oauth2/token", "https://login.live.com/oauth20_token.srf"}},
        {"redirectURI",
         [](S s) { return Text(s.redirectURI); },
         {"http://localhost", "http://localhost", "http://localhost", "https://login.live.com/oauth20_desktop.srf"}},
        {"accountInfoURL",
         [](S s) { return Text(s.accountInfoURL); },
         {"https://api.dropbox.com/1/account/info", "https://api.box.com/2.0/users/me",
          "https://www.googleapis.com/oauth2/v2/userinfo", "https://apis.live.net/v5.0/me"}},
        {"nameKeyPath", [](S s) { return Text(s.nameKeyPath); }, {"display_name", "name", "name", "name"}},
        {"emailKeyPath",
         [](S s) { return Text(s.emailKeyPath); },
         {"email", "login", "email", kp("emails", "account")}},
        {"uidKeyPath", [](S s) { return Text(s.uidKeyPath); }, {"uid", "id", "id", "id"}},
        {"listURLFormat",
         [](S s) { return Text(s.listURLFormat); },
         {"https://api.dropbox.com/1/metadata/dropbox%@?hash=%@",
          "https://api.box.com/2.0/folders/%@/items?fields=name,size,content_modified_at,sha1", kDriveList,
          "https://apis.live.net/v5.0/%@/files"}},
        {"listHashKey", [](S s) { return s.listHashKey; }, {"hash", none, none, none}},
        {"contentsKey", [](S s) { return Text(s.contentsKey); }, {"contents", "entries", "items", "data"}},
        {"typeKey", [](S s) { return Text(s.typeKey); }, {"is_dir", "type", "mimeType", "count"}},
        {"folderValue",
         [](S s) { return s.folderValue; },
         {none, "folder", "application/vnd.google-apps.folder", std::string(1, '\0')}},
        {"nameKey", [](S s) { return Text(s.nameKey); }, {"path", "name", "title", "name"}},
        {"nameIsPath", [](S s) { return flag(s.nameIsPath); }, {"set", "clear", "clear", "clear"}},
        {"sizeKey", [](S s) { return Text(s.sizeKey); }, {"bytes", "size", "fileSize", "size"}},
        {"dateKey",
         [](S s) { return Text(s.dateKey); },
         {"modified", "content_modified_at", "modifiedDate", "updated_time"}},
        {"dateFormat",
         [](S s) { return cText(s.dateFormat); },
         {"%a, %d %b %Y %H:%M:%S %z", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M:%S"}},
        {"revisionKey", [](S s) { return s.revisionKey; }, {"rev", "sha1", "etag", none}},
        {"idKey", [](S s) { return s.idKey; }, {none, "id", "id", "id"}},
        {"rootID", [](S s) { return s.rootID; }, {none, "0", "root", "me/skydrive"}},
        {"fileURIKey", [](S s) { return s.fileURIKey; }, {none, none, "downloadUrl", none}},
        {"downloadURLFormat",
         [](S s) { return s.downloadURLFormat; },
         {"https://api-content.dropbox.com/1/files/dropbox%@", "https://api.box.com/2.0/files/%@/content", none,
          "https://apis.live.net/v5.0/%@/content"}},
        {"linkURLFormat",
         [](S s) { return Text(s.linkURLFormat); },
         {"https://api.dropbox.com/1/shares/dropbox%@", "https://api.box.com/2.0/files/%@",
          "https://www.googleapis.com/drive/v2/files/%@?fields=alternateLink",
          "https://apis.live.net/v5.0/%@/shared_read_link"}},
        {"folderLinkURLFormat",
         [](S s) { return s.folderLinkURLFormat; },
         {none, "https://api.box.com/2.0/folders/%@", none, none}},
        {"linkMethod", [](S s) { return Text(s.linkMethod); }, {"POST", "PUT", "GET", "GET"}},
        {"linkKeyPath",
         [](S s) { return Text(s.linkKeyPath); },
         {"url", kp("shared_link", "url"), "alternateLink", "link"}},
        {"linkBody", [](S s) { return cText(s.linkBody); }, {none, "{\"shared_link\":{}}", none, none}},
    };
}

TEST(ServiceTable, EveryDescriptorValueIsAsDocumented) {
    auto cases = fieldCases();
    // A row lost in editing would otherwise go unnoticed, since the loop below passes over a
    // shorter list just as well.
    ASSERT_EQ(cases.size(), 28u);
    for (const auto& c : cases)
        for (int i = 0; i < bl::kServiceCount; ++i)
            EXPECT_EQ(c.get(bl::service[i]), c.expected[i]) << c.field << " of service " << i;
    // strlen needs a pointer that is not null, so that is asserted first. The 18 characters are 13
    // for the quoted key, 1 for the colon and 4 for the braces.
    ASSERT_NE(bl::service[bl::kBox].linkBody, nullptr);
    EXPECT_EQ(std::strlen(bl::service[bl::kBox].linkBody), 18u);
    EXPECT_EQ(std::string(bl::accountInfoKeys[0]) + bl::accountInfoKeys[1] + bl::accountInfoKeys[2], "unameuseruid");
}

TEST(ServiceTable, HostsComeFromSettingsAndKeepPathsAndQueries) {
    auto before = fieldCases();
    std::map<std::string, std::string> emu;
    for (const auto& [role, url] : bl::defaultServiceHosts()) emu[role] = "http://127.0.0.1:8123";
    ASSERT_TRUE(bl::setServiceHosts(emu).ok());
    EXPECT_EQ(bl::service[bl::kGoogleDrive].authorizeURL,
              "http://127.0.0.1:8123/o/oauth2/auth?scope=profile%20email%20"
              "http://127.0.0.1:8123/auth/drive.readonly&");
    EXPECT_EQ(bl::service[bl::kDropbox].redirectURI, "http://127.0.0.1:8123");
    EXPECT_EQ(bl::service[bl::kSkyDrive].listURLFormat, "http://127.0.0.1:8123/v5.0/%@/files");
    // Every address keeps its documented path and query: only the base changed.
    auto after = fieldCases();
    for (std::size_t f = 0; f < after.size(); ++f)
        for (int i = 0; i < bl::kServiceCount; ++i) {
            Text a = after[f].get(bl::service[i]);
            Text e = before[f].expected[i];
            if (!e || e->rfind("http", 0) != 0) {
                EXPECT_EQ(a, e) << before[f].field;
                continue;
            }
            std::string expected = *e;
            for (const auto& [role, url] : bl::defaultServiceHosts())
                for (std::size_t at; (at = expected.find(url)) != std::string::npos;)
                    expected.replace(at, url.size(), "http://127.0.0.1:8123");
            EXPECT_EQ(a, expected) << before[f].field << " of service " << i;
        }
    ASSERT_TRUE(bl::setServiceHosts(bl::defaultServiceHosts()).ok());
    EXPECT_EQ(bl::service[bl::kBox].tokenURL, "https://www.box.com/api/oauth2/token");
}

TEST(ServiceTable, BadHostSettingsLeaveTheTableAlone) {
    const std::pair<const char*, const char*> bad[] = {
        {"box.api", "api.box.example"}, {"box.api", "ftp://h"},         {"box.api", "https://h/path"},
        {"box.api", "https://h?x=1"},   {"box.api", "https://h:99999"}, {"box.api", "https://h:"},
        {"box.api", "https://"},        {"nosuch.role", "https://h"},   {"box.api", "https://h@evil"},
    };
    for (const auto& [role, url] : bad) {
        auto problems = bl::setServiceHosts({{role, url}, {"box.web", "https://other.example"}});
        EXPECT_FALSE(problems.ok()) << role << " " << url;
        EXPECT_EQ(bl::service[bl::kBox].tokenURL, "https://www.box.com/api/oauth2/token") << url;
    }
    // A trailing slash is not part of the base.
    ASSERT_TRUE(bl::setServiceHosts({{"box.api", "https://[::1]:8443/"}}).ok());
    EXPECT_EQ(bl::service[bl::kBox].accountInfoURL, "https://[::1]:8443/2.0/users/me");
    ASSERT_TRUE(bl::setServiceHosts(bl::defaultServiceHosts()).ok());
}

TEST(ServiceTable, ClientsAreSettings) {
    bl::setClients({{{"d-id", "d-secret"}, {"b-id", "b-secret"}, {"g-id", "g-secret"}, {"s-id", "s-secret"}}});
    EXPECT_EQ(bl::client[bl::kGoogleDrive].clientID, "g-id");
    EXPECT_EQ(bl::client[bl::kSkyDrive].clientSecret, "s-secret");
}

Ref<NSDictionary> dict(NSDictionary::Map m) { return NSDictionary::create(std::move(m)); }

TEST(KeyPath, WalksOneAndTwoKeys) {
    auto answer = dict({{"name", "Ann"},
                        {"id", 42},
                        {"emails", Value(dict({{"account", "ann@example.com"}}))},
                        {"shared_link", "not a dictionary"}});
    struct Case {
        std::string path;
        Value expected;
    } cases[] = {
        {"name", "Ann"},
        {"id", 42},
        {kp("emails", "account"), "ann@example.com"},
        {kp("emails", "missing"), {}},
        {"missing", {}},
        {kp("shared_link", "url"), {}},  // the step is not a dictionary
        {kp("name", "x"), {}},
    };
    for (const auto& c : cases) EXPECT_TRUE(bl::walkKeyPath(Value(answer), c.path) == c.expected) << c.path;
    EXPECT_TRUE(bl::walkKeyPath(Value("text"), "name").isNil());
    EXPECT_TRUE(bl::walkKeyPath(Value(), "name").isNil());
}

TEST(Template, FillsInThePlatformsManner) {
    struct Case {
        std::string format;
        std::vector<Value> args;
        std::string expected;
    } cases[] = {
        {bl::service[bl::kDropbox].listURLFormat, {"/", ""}, "https://api.dropbox.com/1/metadata/dropbox/?hash="},
        {bl::service[bl::kDropbox].listURLFormat,
         {"/a%20b", "h1"},
         "https://api.dropbox.com/1/metadata/dropbox/a%20b?hash=h1"},
        {bl::service[bl::kBox].listURLFormat,
         {"0", "ignored"},
         "https://api.box.com/2.0/folders/0/items?fields=name,size,content_modified_at,sha1"},
        {bl::service[bl::kGoogleDrive].listURLFormat,
         {"root", ""},
         "https://www.googleapis.com/drive/v2/"
         "files?maxResults=1000&fields=nextPageToken%2Citems%28mimeType%2Ctitle%2CfileSize%2CmodifiedDate"
         "%2Cetag%2Cid%2CdownloadUrl%29&q=%22root%22%20in%20parents%20and%20not%20trashed"},
        {"client_id=%s&n=%ld&p=%%", {"abc", 7L}, "client_id=abc&n=7&p=%"},
        {"%ld_%@", {3L, Value()}, "3_(null)"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.args.size(), 2u);
        EXPECT_EQ(bl::fillTemplate(c.format, {c.args[0], c.args[1]}), c.expected) << c.format;
    }
}

}  // namespace

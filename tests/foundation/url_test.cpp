/*
 * Checks URL parsing, percent-encoding and path splitting against tables of inputs and expected
 * parts. Some checks call NSURL directly and others send messages by class and selector name, so
 * both ways in are covered. File URLs tie the areas together: a path is escaped into a URL, parsed
 * again and must come back unchanged.
 */
#include <gtest/gtest.h>

#include "foundation/path_utils.h"
#include "foundation/url.h"
#include "objc/runtime.h"

using namespace foundation;

namespace {

TEST(URL, PartsOfWellFormedAddresses) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        int port;  // -1: none
        const char* path;
        const char* query;
        const char* ext;
        const char* last;
    };
    // The path comes back decoded and without its trailing slash, except for a lone "/", while the
    // query keeps its escapes: a%20b.txt reads as "a b.txt", but %41 stays. An IPv6 host loses its
    // brackets. Text without a scheme still parses, with an empty scheme and host.
    const Case cases[] = {
        {"https://api.example.com/1/files/a%20b.txt?rev=2&x=%41", "https", "api.example.com", -1, "/1/files/a b.txt",
         "rev=2&x=%41", "txt", "a b.txt"},
        {"http://127.0.0.1:8080/oauth/callback?code=abc=def", "http", "127.0.0.1", 8080, "/oauth/callback",
         "code=abc=def", "", "callback"},
        {"http://host", "http", "host", -1, "", "", "", ""},
        {"http://host/dir/", "http", "host", -1, "/dir", "", "", "dir"},
        {"https://[::1]:443/", "https", "::1", 443, "/", "", "", "/"},
        {"file:///var/mobile/Media/DCIM/IMG_0001.MOV", "file", "", -1, "/var/mobile/Media/DCIM/IMG_0001.MOV", "", "MOV",
         "IMG_0001.MOV"},
        {"assets-library://asset/asset.JPG?id=1&ext=JPG", "assets-library", "asset", -1, "/asset.JPG", "id=1&ext=JPG",
         "JPG", "asset.JPG"},
        {"/relative/only.tar.gz", "", "", -1, "/relative/only.tar.gz", "", "gz", "only.tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url);
        // The text is kept as given, even where path() decodes it or drops a slash.
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->portNumber().value_or(-1), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->pathExtension(), c.ext);
        EXPECT_EQ(url->lastPathComponent(), c.last);
        EXPECT_EQ(url->isFileURL(), std::string(c.scheme) == "file");
    }
}

TEST(URL, MalformedTextGivesNil) {
    // In order: a bare space, an escape that is not hexadecimal, one cut short, a port above
    // 65535, a port with a letter, an unclosed bracket, raw non-ASCII bytes and angle brackets.
    for (const char* text : {"http://a b/", "http://host/%zz", "http://host/%4", "http://host:99999/",
                             "http://host:12a/", "http://[::1/", "http://h/\xc3\xa9", "http://h/<x>"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(NSURL::URLWithString(text));
        // The message send has to report the failure as nil too, not as an object without
        // contents.
        EXPECT_TRUE(objc::sendClass("NSURL", "URLWithString:", text).isNil());
    }
}

TEST(URL, FileURLsEscapeThePathAndGiveItBackDecoded) {
    // Left unescaped, # would begin a fragment and ? a query, cutting the path short. The accented
    // letter takes two UTF-8 bytes and so becomes two escapes, %C3%A9.
    std::string path = "/var/mobile/My Files/r\u00e9sum\u00e9 #1?.pdf";
    objc::Value url = objc::sendClass("NSURL", "fileURLWithPath:", path);
    ASSERT_FALSE(url.isNil());
    EXPECT_TRUE(objc::send(url, "isFileURL").toBool());
    EXPECT_EQ(objc::send(url, "absoluteString").str(), "file:///var/mobile/My%20Files/r%C3%A9sum%C3%A9%20%231%3F.pdf");
    EXPECT_EQ(objc::send(url, "path").str(), path);
    EXPECT_EQ(objc::send(url, "pathExtension").str(), "pdf");
    // The escaped text parses back to the same path.
    auto again = NSURL::URLWithString(objc::send(url, "absoluteString").str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path(), path);
    // The slash in the appended text separates components, and the space returns decoded.
    auto child = url.as<NSURL>()->URLByAppendingPathComponent("a/b c");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->path(), path + "/a/b c");
}

TEST(PercentEncoding, EachSetKeepsOnlyWhatIsSafeWhereItGoes) {
    const std::string text = "a/b c&d=e+f?g#h%i~j.k\u00e9";
    struct Case {
        URLCharacters set;
        const char* expected;
    };
    // A segment escapes "/" because it would split the path; a whole path keeps it. Query values
    // escape &, = and +, which have a meaning between and inside pairs. Form values write a space
    // as +, so a real plus has to become %2B.
    const Case cases[] = {
        {URLCharacters::PathSegment, "a%2Fb%20c&d=e+f%3Fg%23h%25i~j.k%C3%A9"},
        {URLCharacters::Path, "a/b%20c&d=e+f%3Fg%23h%25i~j.k%C3%A9"},
        {URLCharacters::QueryValue, "a/b%20c%26d%3De%2Bf?g%23h%25i~j.k%C3%A9"},
        {URLCharacters::FormValue, "a%2Fb+c%26d%3De%2Bf%3Fg%23h%25i~j.k%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string encoded = percentEncode(text, c.set);
        EXPECT_EQ(encoded, c.expected);
        // percentDecode leaves + as it stands, so form text needs its own decoder to get the
        // spaces back.
        EXPECT_EQ(c.set == URLCharacters::FormValue ? formDecode(encoded) : percentDecode(encoded), text);
    }
    // Unlike URLWithString, which refuses such text, the decoder passes broken escapes through
    // unchanged.
    EXPECT_EQ(percentDecode("100%"), "100%");
    EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
    // Pluses must become spaces before escapes are decoded, or the plus from %2B would turn into a
    // space too.
    EXPECT_EQ(formDecode("a+b%2B"), "a b+");
}

TEST(PathUtils, BehaveLikeThePlatformsPathMethods) {
    struct Case {
        const char* path;
        const char* last;
        const char* ext;
        const char* noExt;
        const char* parent;
    };
    // Trailing slashes are ignored, and doubled ones collapse where a path is rebuilt. Only the
    // last suffix counts, so scratch.tar.gz gives gz and leaves scratch.tar. A leading dot, as in
    // .bashrc, starts no extension, and neither does a dot in a directory's name. The root is its
    // own parent, while a bare name has an empty one.
    const Case cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp/scratch", "/tmp"},
        {"/tmp/lock/", "lock", "", "/tmp/lock", "/tmp"},
        {"/tmp", "tmp", "", "/tmp", "/"},
        {"/", "/", "", "/", "/"},
        {"scratch.tar.gz", "scratch.tar.gz", "gz", "scratch.tar", ""},
        {"/home/.bashrc", ".bashrc", "", "/home/.bashrc", "/home"},
        {"/a.b/c", "c", "", "/a.b/c", "/a.b"},
        {"//x//y.JPG", "y.JPG", "JPG", "/x/y", "/x"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
        EXPECT_EQ(pathExtension(c.path), c.ext);
        EXPECT_EQ(deletingPathExtension(c.path), c.noExt);
        EXPECT_EQ(deletingLastPathComponent(c.path), c.parent);
    }
    // Joining leaves exactly one slash between the parts: "/tmp/" and "/x/" give "/tmp/x". An
    // empty base adds none, so a relative name stays relative.
    EXPECT_EQ(appendingPathComponent("/tmp", "x.txt"), "/tmp/x.txt");
    EXPECT_EQ(appendingPathComponent("/tmp/", "/x/"), "/tmp/x");
    EXPECT_EQ(appendingPathComponent("/", "x"), "/x");
    EXPECT_EQ(appendingPathComponent("", "x"), "x");
    EXPECT_EQ(appendingPathExtension("/tmp/a", "png"), "/tmp/a.png");
}

}  // namespace

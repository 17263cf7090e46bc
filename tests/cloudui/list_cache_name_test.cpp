// Names in the cache: ordinary names keep their form; whatever else a
// service or a configuration file brings never names a path outside the
// list's cache folder.
#include <filesystem>

#include "cloud/cache_name.h"
#include "foundation/path_utils.h"
#include "foundation/text_encoding.h"
#include "list_fixture.h"

namespace listtest {
namespace {

using bl::cacheFileName;
using bl::cacheFolderName;

// The length is given because a string built from the bare literal would end at the zero byte;
// this one holds three bytes.
const std::string kNul("a\0b", 3);
const std::string kLong300(300, 'n');

// One path component that stays where it is put.
bool isSafeComponent(const std::string& s) {
    return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos && s.size() <= bl::kLongestFileName;
}

bool isUTF8(const std::string& s) {
    // U+FFFD takes three bytes in UTF-8, so a decoded U+FFFD that used up three bytes is taken as
    // the character itself, and one that used up another number as a malformed sequence.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        if (foundation::nextCodePoint(s, i) == 0xFFFD && i - at != 3) return false;
    }
    return true;
}

TEST(ListCacheNameTest, OrdinaryNamesStandAsTheyAre) {
    // Near misses of the escaping rules: a percent sign that is not the first character, three
    // dots instead of two, a length of 255 bytes.
    for (const std::string& name :
         {std::string("notes.txt"), std::string("a b.jpg"), std::string("Ünïcode €.pdf"), std::string(".hidden"),
          std::string("a%b"), std::string("x:y"), std::string("..."), std::string(255, 'm')})
        EXPECT_EQ(cacheFileName(name), name);
}

TEST(ListCacheNameTest, EveryOtherNameBecomesOneSafeComponentOfItsOwn) {
    // Some of these would meet under a careless mapping: "a/b" becomes "%a%2Fb", so the literal
    // names "a%2Fb" and "%a%2Fb" have to land elsewhere. The last one grows when escaped: 120
    // letters, 100 slashes at three bytes each and ".pdf" make 424 bytes out of 224, so it has to
    // be shortened after all.
    const std::vector<std::string> names = {"",
                                            ".",
                                            "..",
                                            "a/b",
                                            "../x",
                                            "/",
                                            kNul,
                                            std::string(1, '\0'),
                                            kLong300,
                                            "%",
                                            "%lead",
                                            "%25",
                                            "%2F",
                                            "a%2Fb",
                                            "%a%2Fb",
                                            "a:b",
                                            "notes.txt",
                                            kLong300 + "x",
                                            std::string(254, 'k') + "/",
                                            std::string(120, 'q') + std::string(100, '/') + ".pdf"};
    std::set<std::string> seen;
    for (const auto& name : names) {
        const std::string mapped = cacheFileName(name);
        EXPECT_TRUE(isSafeComponent(mapped)) << name.size() << " " << mapped;
        EXPECT_TRUE(seen.insert(mapped).second) << "two names share " << mapped;
        EXPECT_EQ(cacheFileName(name), mapped);  // the same name always lands in the same file
    }
    // The leading percent sign marks an escaped name and keeps it apart from ordinary ones. A name
    // that starts with a percent sign itself must therefore be escaped too: "%lead" gives the
    // mark, then "%25", then "lead".
    EXPECT_EQ(cacheFileName(""), "%");
    EXPECT_EQ(cacheFileName(".."), "%..");
    EXPECT_EQ(cacheFileName("a/b"), "%a%2Fb");
    EXPECT_EQ(cacheFileName(kNul), "%a%00b");
    EXPECT_EQ(cacheFileName("%lead"), "%%25lead");
}

TEST(ListCacheNameTest, LongNamesAreShortenedKeepingTheirExtensionAndWholeCharacters) {
    // Both are 285 bytes long and differ just before the extension, so merely cutting the stem
    // short would make them one name.
    const std::string a = std::string(280, 'a') + "1.pdf", b = std::string(280, 'a') + "2.pdf";
    EXPECT_NE(cacheFileName(a), cacheFileName(b));
    for (const auto& name : {a, b}) {
        const std::string mapped = cacheFileName(name);
        EXPECT_EQ(mapped.size(), bl::kLongestFileName);
        EXPECT_EQ(foundation::pathExtension(mapped), "pdf");
    }
    // The loop ends at 402 bytes, 134 characters. A cut at an arbitrary byte could split one, so
    // the result may come out a little shorter than the limit.
    std::string wide;
    while (wide.size() < 400) wide += "€";  // three bytes each
    const std::string mapped = cacheFileName(wide + ".txt");
    EXPECT_TRUE(isSafeComponent(mapped));
    EXPECT_TRUE(isUTF8(mapped)) << mapped;
}

TEST(ListCacheNameTest, FolderNamesFollowThePathOrAreHashedWhenThatWouldBeUnsafeOrAmbiguous) {
    // A slash turns into one percent sign and a percent sign into two: "/a%b/c" gives "%", "a",
    // "%%", "b", "%", "c".
    struct Case {
        std::string path, folder;
    } kept[] = {{"/", "%"}, {"/Photos/Trips", "%Photos%Trips"}, {"/a%b/c", "%a%%b%c"}, {"/100%", "%100%%"}};
    for (const auto& c : kept) EXPECT_EQ(cacheFolderName(c.path), c.folder) << c.path;

    // By the rule above, "/a%/b" and "/a/%b" would both become "%a%%%b", and "/a//b" would become
    // "%a%%b", which belongs to "/a%b".
    const std::vector<std::string> hashed = {
        "", "..", ".", "Photos", "//", "/a/", "/a%/b", "/a/%b", "/a//b", "/" + kNul, "/" + std::string(300, 'p')};
    std::set<std::string> seen;
    for (const auto& path : hashed) {
        const std::string folder = cacheFolderName(path);
        // A path that is followed starts with a slash and so gives a leading percent sign; "#"
        // cannot meet those names.
        EXPECT_EQ(folder.front(), '#') << path;
        EXPECT_TRUE(isSafeComponent(folder)) << path;
        EXPECT_TRUE(seen.insert(folder).second) << path;
    }
}

using ListCacheFilesTest = ListTest;

TEST_F(ListCacheFilesTest, StaleHostileNamesRemoveOnlyTheirOwnCacheFiles) {
    auto list = open(0, signedIn(0), "/");
    const std::string cache = list->cachePath();
    ASSERT_EQ(cache, std::string(kCacheRoot) + "/%");
    // Used unmapped, "" and "." would name the cache folder itself, ".." and "../.." folders above
    // it.
    const std::vector<std::string> hostile = {"", ".", "..", "a/b", "../..", kNul, kLong300, "%x"};

    // Around the cache folder: the account's other folders and files, and
    // everything else below the device root.
    const std::vector<std::string> bystanders = {
        std::string(kCacheRoot) + "/keep.txt", std::string(kCacheRoot) + "/%Photos/a.jpg",
        std::string(kCacheRoot) + "/../other/b.jpg", cache + "/keep.txt", "/var/mobile/Documents/notes.txt"};
    for (const auto& p : bystanders) putFile(p);
    for (const auto& name : hostile) putFile(cache + "/" + cacheFileName(name));

    // Four fields make a file record. The two lists differ in the fourth alone, the revision, so
    // all the names count as changed.
    auto records = [&](const char* revision) {
        auto listing = NSArray::create();
        for (const auto& name : hostile)
            listing->addObject(Value(
                NSArray::create({Value(name), Value(foundation::NSDate::create(0)), Value(1L), Value(revision)})));
        return listing;
    };
    objc::send(list, "updateContentsFrom:to:", records("r1"), records("r2"));

    for (const auto& name : hostile) EXPECT_FALSE(exists(cache + "/" + cacheFileName(name))) << name.size();
    for (const auto& p : bystanders) EXPECT_TRUE(exists(p)) << p;
    EXPECT_TRUE(std::filesystem::is_directory(real(cache)));
    EXPECT_EQ(rowNames(*list), hostile);

    // Selecting a cached file of such a name hands on a path inside the
    // cache folder.
    putFile(cache + "/" + cacheFileName(".."));
    // The update above removed this name's copy, which is why it is put back before the tap.
    tapRow(*list, "..");
    list->selectItems();
    ASSERT_EQ(cloud->picked.size(), 1u);
    EXPECT_EQ(cloud->picked[0], std::vector<std::string>{cache + "/%.."});
}

TEST_F(ListCacheFilesTest, WithoutACacheRootNothingIsRemovedOrHandedOn) {
    auto account = signedIn(0);
    // This list has no navigation controller to ask for a cache root.
    auto list = BLCloudListController::create(0, account, "/");
    list->view();
    settle();
    EXPECT_EQ(list->cachePath(), "");
    EXPECT_FALSE(list->cacheFilePath("notes.txt"));
    // An empty cache path joined with the name would give "/notes.txt", so the file lies just
    // there while its revision changes.
    putFile("/notes.txt");
    auto old = NSArray::create({Value(NSArray::create({Value("notes.txt"), Value(), Value(1L), Value("r1")}))});
    auto now = NSArray::create({Value(NSArray::create({Value("notes.txt"), Value(), Value(1L), Value("r2")}))});
    list->updateContentsFromTo(Value(old), Value(now));
    EXPECT_TRUE(exists("/notes.txt"));
}

}  // namespace
}  // namespace listtest

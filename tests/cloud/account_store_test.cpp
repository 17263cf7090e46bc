/*
 * Drives BLAccountStore against real files: a test writes a property list by hand or lets the
 * store save one, loads it into a fresh store, and compares what memory and disk then hold. The
 * device root is process-wide state, so the fixture points it at a temporary directory and puts it
 * back afterwards. The usual order is loadConfig, then serviceLoadAccountAtIndex to open an
 * account, then saveConfig or leaveAccount. A second store on the same root stands for the next
 * start of the program. The decode test works on bytes alone and needs no root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "cloud/account_store.h"
#include "cloud/offline_mark.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/plist.h"

namespace {

namespace fs = std::filesystem;
using bl::BLAccountStore;
using foundation::NSArray;
using foundation::NSData;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

// Every device path the store uses is resolved below root_, so tests that write, damage or delete
// files touch only their own directory.
class AccountStore : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, which is why this is a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/brimlet-store-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root_ = tmpl;
        // Must be read before setRoot replaces it, or TearDown would have nothing to restore for
        // the tests that follow.
        savedRoot_ = foundation::Device::root();
        foundation::Device::setRoot(root_);
    }
    void TearDown() override {
        foundation::Device::setRoot(savedRoot_);
        fs::remove_all(root_);
    }
    // Plain concatenation, so devicePath has to begin with a slash.
    std::string real(const std::string& devicePath) { return root_ + devicePath; }
    // A file that cannot be read comes back as an empty string, the same as an empty file.
    std::string rawFile() { return foundation::readWholeFile(real(BLAccountStore::kConfigPath)).valueOr(""); }
    // Puts a configuration on disk without going through the store, so it can hold shapes and
    // types the store itself would not write. The temporary stream closes at the end of its
    // statement, so the file is complete on return.
    void writeRaw(const Value& plist) {
        fs::create_directories(fs::path(real(BLAccountStore::kConfigPath)).parent_path());
        std::ofstream(real(BLAccountStore::kConfigPath), std::ios::binary)
            << foundation::writeBinaryPropertyList(plist).value();
    }
    static Ref<NSDictionary> record(NSDictionary::Map m) { return NSDictionary::create(std::move(m)); }
    static Value array(std::vector<Value> v) { return Value(NSArray::create(std::move(v))); }

    std::string root_, savedRoot_;
};

TEST_F(AccountStore, FirstRunWritesFourEmptyServices) {
    BLAccountStore store;
    // nullopt means that no account is to be opened. It is not a failure: the four service lists
    // exist all the same.
    EXPECT_EQ(store.loadConfig(), std::nullopt);
    for (long s = 0; s < 4; ++s) ASSERT_TRUE(store.accounts(s)) << s;
    EXPECT_EQ(store.accounts(0)->count(), 0u);
    ASSERT_TRUE(store.saveConfig());
    std::string raw = rawFile();
    EXPECT_EQ(raw.substr(0, 8), "bplist00");
    auto top = foundation::readPropertyList(raw).valueOr({}).ref<NSDictionary>();
    ASSERT_TRUE(top);
    // The four keys z0 to z3 checked below account for the whole count, so neither cz nor ci is
    // written while no account is open.
    EXPECT_EQ(top->count(), 4u);
    for (const char* z : {"z0", "z1", "z2", "z3"}) {
        auto* a = top->objectForKey(z).as<NSArray>();
        ASSERT_TRUE(a) << z;
        EXPECT_EQ(a->count(), 0u);
    }
}

// ci is the index of the open account and cz its service, the digit in z0 to z3. A cz that is
// absent or not a number counts as 0, while ci has no default: without a usable one nothing is
// opened. With two records in z0, ci 1 opens the second and ci 2 is already past the end.
TEST_F(AccountStore, OpenAccountPositionAndBrokenFiles) {
    auto two = array({Value(record({{"uname", "a"}})), Value(record({{"uname", "b"}}))});
    struct Case {
        const char* what;
        Value file;
        // Service first, then index, as loadConfig returns them; nullopt when no account should
        // open.
        std::optional<std::pair<long, unsigned long>> opened;
    } cases[] = {
        {"ci without cz", Value(NSDictionary::create({{"z0", two}, {"ci", 1}})), std::make_pair(0L, 1UL)},
        {"cz and ci", Value(NSDictionary::create({{"z2", two}, {"cz", 2}, {"ci", 0}})), std::make_pair(2L, 0UL)},
        {"ci too large", Value(NSDictionary::create({{"z0", two}, {"ci", 2}})), std::nullopt},
        {"cz out of range", Value(NSDictionary::create({{"z0", two}, {"cz", 7}, {"ci", 0}})), std::nullopt},
        {"negative ci", Value(NSDictionary::create({{"z0", two}, {"ci", -1}})), std::nullopt},
        {"ci a text", Value(NSDictionary::create({{"z0", two}, {"ci", "0"}})), std::nullopt},
        {"cz a text", Value(NSDictionary::create({{"z0", two}, {"cz", "1"}, {"ci", 0}})), std::make_pair(0L, 0UL)},
        {"no ci", Value(NSDictionary::create({{"z0", two}, {"cz", 0}})), std::nullopt},
        {"top is an array", two, std::nullopt},
        {"z0 a text", Value(NSDictionary::create({{"z0", "x"}, {"ci", 0}})), std::nullopt},
    };
    for (const auto& c : cases) {
        writeRaw(c.file);
        BLAccountStore store;
        EXPECT_EQ(store.loadConfig(), c.opened) << c.what;
        // Even a file whose top level or z0 has the wrong type must leave a list for each service,
        // since callers use accounts() without a prior check.
        for (long s = 0; s < 4; ++s) EXPECT_TRUE(store.accounts(s)) << c.what;
    }
    // Bytes that are no property list at all.
    fs::create_directories(fs::path(real(BLAccountStore::kConfigPath)).parent_path());
    // The first eight bytes are a valid binary header, so the failure has to come from reading the
    // body.
    std::ofstream(real(BLAccountStore::kConfigPath)) << "bplist00 truncated";
    BLAccountStore store;
    EXPECT_EQ(store.loadConfig(), std::nullopt);
    EXPECT_EQ(store.accounts(3)->count(), 0u);
}

// Filtering works at each level by itself: a wrong field is dropped from its record, a wrong
// element from its list, and a non-record from the service's accounts. The rest of the record
// survives.
TEST_F(AccountStore, ValuesOfTheWrongTypeCountAsAbsent) {
    auto bad = record({{"token", 5},
                       {"uname", 12},
                       {"uid", "u1"},
                       {"history", array({Value("/a"), Value(3)})},
                       {"items", "not a map"},
                       {"fh", Value(record({{"/a", "1"}}))}});
    writeRaw(Value(NSDictionary::create({{"z1", array({Value(bad), Value("not a record")})}})));
    BLAccountStore store;
    store.loadConfig();
    // The text beside the record is dropped, leaving one of two entries.
    ASSERT_EQ(store.accounts(1)->count(), 1u);
    auto* rec = store.accounts(1)->objectAtIndex(0).as<NSDictionary>();
    EXPECT_FALSE(rec->contains("token"));
    EXPECT_FALSE(rec->contains("uname"));
    EXPECT_FALSE(rec->contains("items"));
    EXPECT_EQ(rec->objectForKey("uid").str(), "u1");
    // Only the number 3 goes; the list itself stays with "/a" in it.
    EXPECT_EQ(rec->objectForKey("history").as<NSArray>()->count(), 1u);
    EXPECT_TRUE(rec->objectForKey("fh").as<NSDictionary>());
}

// When each folder was last listed is kept beside its listing; a file from
// before that was kept, or with a time of the wrong type, still loads.
TEST_F(AccountStore, ListingTimesSurviveASaveAndOldRecordsLoadWithout) {
    auto when = foundation::NSDate::fromUnix(1798952700);
    auto listing = array({array({Value("notes.txt"), Value(when), Value(6), Value("r1")})});
    writeRaw(Value(
        NSDictionary::create({{"z1", array({Value(record({{"uid", "timed"},
                                                          {"items", Value(record({{"/", listing}}))},
                                                          {"listed", Value(record({{"/", Value(when)}}))}})),
                                            Value(record({{"uid", "old"}, {"items", Value(record({{"/", listing}}))}})),
                                            Value(record({{"uid", "wrong"}, {"listed", "yesterday"}}))})}})));
    // The first pass reads the handwritten file and the second reads what the save at the end of
    // the first pass wrote, so the same checks cover both loading and the round trip.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as written" : "saved and read again");
        BLAccountStore store;
        store.loadConfig();
        ASSERT_EQ(store.accounts(1)->count(), 3u);
        auto* timed = store.accounts(1)->objectAtIndex(0).as<NSDictionary>();
        auto stored = bl::listedDate(timed, "/");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->timeIntervalSince1970(), when->timeIntervalSince1970());
        auto* old = store.accounts(1)->objectAtIndex(1).as<NSDictionary>();
        EXPECT_TRUE(old->objectForKey("items").as<NSDictionary>());
        EXPECT_EQ(bl::listedDate(old, "/"), nullptr);
        // The text in place of the map is removed, but its record still counts among the three.
        EXPECT_FALSE(store.accounts(1)->objectAtIndex(2).as<NSDictionary>()->contains("listed"));
        ASSERT_TRUE(store.saveConfig());
    }
}

TEST_F(AccountStore, TokensNeverReachTheFileInTheClear) {
    // A file written with plain tokens (an older file) is accepted...
    writeRaw(Value(NSDictionary::create(
        {{"z0", array({Value(record({{"token", "PLAIN-ACCESS-1"}, {"rtoken", "PLAIN-REFRESH-1"}, {"uid", "7"}}))})},
         {"ci", 0}})));
    {
        BLAccountStore store;
        ASSERT_EQ(store.loadConfig(), std::make_pair(0L, 0UL));
        // loadConfig only reports the position. The account has to be opened before account() can
        // be used and before a save has a record to put the path in.
        ASSERT_TRUE(store.serviceLoadAccountAtIndex(0, 0));
        EXPECT_EQ(store.account()->objectForKey("token").str(), "PLAIN-ACCESS-1");
        // ...and protected at the next save, with new tokens as well.
        store.accounts(2)->addObject(Value(record({{"token", "NEW+ACCESS/2="}, {"uid", "x"}})));
        ASSERT_TRUE(store.saveConfig("/Docs"));
        // Sealing must work on a copy of the records; done in place, it would replace the token
        // that the running program still uses.
        EXPECT_EQ(store.account()->objectForKey("token").str(), "PLAIN-ACCESS-1");  // memory stays plain
    }
    std::string raw = rawFile();
    // A binary property list stores ASCII text as its plain bytes, so a token written unsealed
    // would be found by this search.
    for (const char* secret : {"PLAIN-ACCESS-1", "PLAIN-REFRESH-1", "NEW+ACCESS/2="})
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
    struct stat st {};
    ASSERT_EQ(stat(real(BLAccountStore::kConfigPath).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto onDisk = foundation::readPropertyList(raw).valueOr({}).ref<NSDictionary>();
    auto* rec0 = onDisk->objectForKey("z0").as<NSArray>()->objectAtIndex(0).as<NSDictionary>();
    // In the file a sealed token is data, where the older form was text.
    EXPECT_TRUE(rec0->objectForKey("token").as<NSData>());
    EXPECT_EQ(rec0->objectForKey("path").str(), "/Docs");

    BLAccountStore again;
    ASSERT_EQ(again.loadConfig(), std::make_pair(0L, 0UL));
    auto* back = again.accounts(0)->objectAtIndex(0).as<NSDictionary>();
    EXPECT_EQ(back->objectForKey("token").str(), "PLAIN-ACCESS-1");
    EXPECT_EQ(back->objectForKey("rtoken").str(), "PLAIN-REFRESH-1");
    EXPECT_EQ(again.accounts(2)->objectAtIndex(0).as<NSDictionary>()->objectForKey("token").str(), "NEW+ACCESS/2=");

    // A sealed token that does not open (damaged) is dropped, the rest kept.
    auto damaged = foundation::readPropertyList(raw).valueOr({}).ref<NSDictionary>();
    auto* d0 = damaged->objectForKey("z0").as<NSArray>()->objectAtIndex(0).as<NSDictionary>();
    // bytes() gives access to the stored buffer, so flipping one bit here changes the tree that is
    // written back. Only this token is hit; rtoken is sealed separately and must still open.
    d0->objectForKey("token").as<NSData>()->bytes().back() ^= 1;
    writeRaw(Value(damaged));
    BLAccountStore third;
    third.loadConfig();
    auto* r3 = third.accounts(0)->objectAtIndex(0).as<NSDictionary>();
    EXPECT_FALSE(r3->contains("token"));
    EXPECT_EQ(r3->objectForKey("rtoken").str(), "PLAIN-REFRESH-1");
}

// An account's cache folder is named by service number, underscore and uid. The prefix keeps uid
// 987 of service 1 apart from uid 987 of service 2, a missing uid becomes (null), and slashes are
// escaped so that the uid stays one path component.
TEST_F(AccountStore, OpenRemoveAndLeave) {
    writeRaw(Value(NSDictionary::create(
        {{"z1", array({Value(record({{"uid", "987"}, {"path", "/a"}, {"history", array({Value("/a")})}})),
                       Value(record({{"uname", "no uid"}}))})},
         {"z2", array({Value(record({{"uid", "987"}})), Value(record({{"uid", "../../escape"}}))})}})));
    BLAccountStore store;
    EXPECT_EQ(store.loadConfig(), std::nullopt);
    struct Case {
        long service;
        unsigned long index;
        const char* cacheRoot;
    } cases[] = {
        {1, 0, "/var/mobile/Library/Caches/com.quorvane.brimlet/1_987"},
        {1, 1, "/var/mobile/Library/Caches/com.quorvane.brimlet/1_(null)"},
        {2, 0, "/var/mobile/Library/Caches/com.quorvane.brimlet/2_987"},
        {2, 1, "/var/mobile/Library/Caches/com.quorvane.brimlet/2_..%2F..%2Fescape"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store.serviceLoadAccountAtIndex(c.service, c.index));
        EXPECT_EQ(store.cacheRoot(), c.cacheRoot);
        // Opening an account records its position in the in-memory configuration at once, ready
        // for the next save.
        EXPECT_EQ(store.config()->objectForKey("cz").toInt(), c.service);
        EXPECT_EQ(store.config()->objectForKey("ci").toUInt(), c.index);
    }
    // Service 1 has two accounts, so index 2 is the first one past the end; likewise services end
    // at 3, so 4 is refused.
    EXPECT_FALSE(store.serviceLoadAccountAtIndex(1, 2));
    EXPECT_FALSE(store.serviceLoadAccountAtIndex(4, 0));
    // The loop left account 1 of service 2 open. Opening this one makes the removal below concern
    // an account that is not in use.
    ASSERT_TRUE(store.serviceLoadAccountAtIndex(1, 0));
    EXPECT_EQ(store.history()->objectAtIndex(0).str(), "/a");

    // Removing deletes the cache folder at once; the file changes only at the next save.
    std::string cache = real("/var/mobile/Library/Caches/com.quorvane.brimlet/2_987");
    std::string other = real("/var/mobile/Library/Caches/com.quorvane.brimlet/1_987");
    fs::create_directories(cache + "/Docs");
    fs::create_directories(other);
    std::ofstream(cache + "/Docs/a.pdf") << "x";
    // Saving first gives a baseline that already contains every earlier change, so the later
    // comparison shows the effect of the removal alone.
    store.saveConfig("/a");
    std::string before = rawFile();
    store.serviceRemoveAccountAtIndex(2, 0);
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(store.accounts(2)->count(), 1u);
    EXPECT_EQ(rawFile(), before);

    // Leaving closes the account and also saves: the store loaded next sees the path "/b", the
    // removal made above, and no position to reopen.
    store.leaveAccount("/b");
    EXPECT_FALSE(store.account());
    EXPECT_FALSE(store.cacheRoot());
    BLAccountStore next;
    EXPECT_EQ(next.loadConfig(), std::nullopt);  // the accounts list is shown
    EXPECT_EQ(next.accounts(2)->count(), 1u);
    EXPECT_EQ(next.accounts(1)->objectAtIndex(0).as<NSDictionary>()->objectForKey("path").str(), "/b");
}

}  // namespace

namespace {

// A failed save must change nothing, neither on disk nor in memory, and the same store must be
// able to save once the obstacle is gone.
TEST_F(AccountStore, ASaveThatCannotWriteKeepsTheOldFileAndTheOldPath) {
    writeRaw(Value(NSDictionary::create({{"z1", array({Value(record({{"uid", Value("7")}, {"path", Value("/Old")}}))})},
                                         {"cz", Value(1)},
                                         {"ci", Value(0)}})));
    BLAccountStore store;
    auto open = store.loadConfig();
    ASSERT_TRUE(open);
    ASSERT_TRUE(store.serviceLoadAccountAtIndex(open->first, open->second));
    // Something in the way of the file: the save must fail as a whole.
    std::string config = real(BLAccountStore::kConfigPath);
    fs::remove(config);
    // A directory with something in it can neither be opened for writing as a file nor be replaced
    // by renaming a file over it.
    fs::create_directories(config + "/in-the-way");
    EXPECT_FALSE(store.saveConfig("/New"));
    EXPECT_TRUE(fs::is_directory(config + "/in-the-way"));
    // The new path may enter the record only if the save succeeds; otherwise memory would disagree
    // with the file.
    EXPECT_EQ(store.account()->objectForKey("path").str(), "/Old");
    EXPECT_FALSE(fs::exists(config + ".new")) << "no half-written file is left";
    fs::remove_all(config);
    EXPECT_TRUE(store.saveConfig("/New"));
    EXPECT_EQ(store.account()->objectForKey("path").str(), "/New");
    EXPECT_FALSE(fs::exists(real(std::string(BLAccountStore::kConfigPath) + ".new")));
    struct stat st {};
    ASSERT_EQ(::stat(real(BLAccountStore::kConfigPath).c_str(), &st), 0);
    // The mode is checked after the retry as well, because this file is newly created and not an
    // older one rewritten.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccountStore, ALeftoverFromAnInterruptedSaveDoesNotStopTheNext) {
    fs::create_directories(fs::path(real(BLAccountStore::kConfigPath)).parent_path());
    // The same name the store uses for its unfinished file, so the next save meets it and has to
    // overwrite or remove it.
    std::ofstream(real(std::string(BLAccountStore::kConfigPath) + ".new")) << "half a file";
    BLAccountStore store;
    store.loadConfig();
    EXPECT_TRUE(store.saveConfig());
    BLAccountStore again;
    again.loadConfig();
    EXPECT_TRUE(again.accounts(0));
    EXPECT_TRUE(BLAccountStore::decode(rawFile()));
}

TEST(AccountStoreDecode, BytesThatAreNotAConfigurationFailSayingWhy) {
    // A well-formed property list, so parsing succeeds and it is the separate check of the
    // top-level type that must refuse it.
    const std::string array = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array/></plist>\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;  // null: any reason
    };
    const Case cases[] = {
        {"no bytes", "", nullptr},
        {"not a property list", "half a file", nullptr},
        {"an array at the top", array, "the top level is not a dictionary"},
    };
    for (const auto& c : cases) {
        auto decoded = BLAccountStore::decode(c.bytes);
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_FALSE(decoded.error().message().empty()) << c.what;
        // Only the store's own wording is compared exactly; for input that does not parse, any
        // non-empty reason will do.
        if (c.message) {
            EXPECT_EQ(decoded.error().message(), c.message) << c.what;
        }
    }
}

}  // namespace

namespace {

// A uid the service chose becomes one folder name inside the cache: a name
// that fits keeps its form, one too long for the file system is cut and
// hashed, and nothing leads out of the cache directory.
TEST_F(AccountStore, EveryUidGivesOneFolderInsideTheCache) {
    const std::string dir = BLAccountStore::kCacheDirectory;
    const std::string longest(253, 'u');  // "0_" and 253 bytes: the longest name that fits
    const std::string huge(10000, 'x');
    // Cutting alone would give this uid and the previous one the same name, so the hash has to
    // cover the whole uid and not just the part kept.
    const std::string hugeToo = std::string(9999, 'x') + "y";  // differs only at its end
    // Each slash becomes the three characters %2F, so 402 bytes grow to over 1,200. Length has to
    // be judged after escaping.
    const std::string hugeSlashes = std::string(400, '/') + "..";
    struct Case {
        const char* what;
        std::string uid;
        const char* kept;  // the expected name when it fits; null when it is cut
    } cases[] = {
        {"plain", "987", "0_987"},
        {"exactly the longest", longest, nullptr},
        {"dot-dot", "..", "0_.."},
        {"slashes", "../../escape", "0_..%2F..%2Fescape"},
        {"10,000 bytes", huge, nullptr},
        {"10,000 bytes ending otherwise", hugeToo, nullptr},
        {"long, all slashes", hugeSlashes, nullptr},
    };
    std::vector<Value> records;
    for (const auto& c : cases) records.emplace_back(record({{"uid", Value(c.uid)}}));
    writeRaw(Value(NSDictionary::create({{"z0", array(records)}})));
    BLAccountStore store;
    store.loadConfig();
    std::set<std::string> names;
    // Records were written in table order, so i is both the case and the account's index in z0.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ASSERT_TRUE(store.serviceLoadAccountAtIndex(0, i)) << c.what;
        const std::string folder = *store.cacheRoot();
        ASSERT_EQ(folder.rfind(dir + "/", 0), 0u) << c.what;
        const std::string name = folder.substr(dir.size() + 1);
        // 255 bytes is the usual limit for one file name on the platform's file systems.
        EXPECT_LE(name.size(), 255u) << c.what;
        EXPECT_EQ(name.find('/'), std::string::npos) << c.what;
        names.insert(name);
        // Tested before kept, because this row has a null there although its name is not cut: 2 +
        // 253 is exactly 255.
        if (c.uid == longest) {
            EXPECT_EQ(name, "0_" + longest) << "a name that fits stays as it is";
        } else if (c.kept) {
            EXPECT_EQ(name, c.kept) << c.what;
        } else {
            // A cut name keeps the service prefix and as much of the uid as fits, then ends in #
            // and 32 hexadecimal digits. In a name of 255 bytes the # is at index 222.
            EXPECT_EQ(name.rfind("0_", 0), 0u) << c.what;
            EXPECT_GE(name.size(), 250u) << c.what;
            // Stops the test before size() - 33 could wrap around on a shorter name.
            ASSERT_GE(name.size(), 33u) << c.what;
            EXPECT_EQ(name[name.size() - 33], '#') << c.what;
            EXPECT_EQ(name.find_first_not_of("0123456789abcdef", name.size() - 32), std::string::npos) << c.what;
        }
        // The folder can be made, holds a file, and is inside the cache.
        fs::create_directories(real(folder) + "/%");
        std::ofstream(real(folder) + "/%/f.txt") << "x";
        EXPECT_TRUE(fs::exists(real(folder) + "/%/f.txt")) << c.what;
        // canonical resolves dot-dot parts and links, so this compares where the folder really is
        // and not how its path is spelled.
        EXPECT_EQ(fs::canonical(real(folder)).parent_path(), fs::canonical(real(dir))) << c.what;
    }
    EXPECT_EQ(names.size(), std::size(cases)) << "two uids share a folder";
    // Removing an account whose uid was cut takes its folder and only that.
    store.leaveAccount();
    // Index 4 is the uid of 10,000 equal characters. Its neighbour at 5 differs only in the hash,
    // so deleting by the cut part alone would take both.
    store.serviceRemoveAccountAtIndex(0, 4);
    std::size_t left = 0;
    for (const auto& e : fs::directory_iterator(real(dir))) left += e.is_directory();
    // Seven folders were made, one for each case, so six must remain.
    EXPECT_EQ(left, std::size(cases) - 1);
    EXPECT_TRUE(fs::exists(real(dir + "/0_987")));
}

}  // namespace

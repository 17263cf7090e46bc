/*
 * Checks how startup settings are parsed from property list bytes and how their file is found
 * below the device root. Small builders make the XML of a complete, valid document, and each
 * refusal case changes one thing in it, so a refusal can be traced to that change. The file cases
 * use a fixture that points the process-wide device root at a temporary folder and puts the old
 * root back afterwards. Parsing is tested on bytes alone; only the fixture's test reads through
 * the root.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "foundation/device.h"
#include "host/host_names.h"
#include "startup/host_name_roles.h"
#include "startup/settings.h"

namespace {

namespace fs = std::filesystem;

// Order carries the meaning: an entry's position is its role, as the parsed array is indexed by
// the same constants. Names go in without XML escaping, so they must hold no markup characters.
std::string names(const std::array<const char*, 12>& n) {
    std::string s = "<key>hostNames</key><array>";
    for (const char* x : n) s += std::string("<string>") + x + "</string>";
    return s + "</array>";
}

// The defaults give the accepted form, id0 to id3 with one shared secret. Tests pass another count
// or an empty secret to get a document that must be refused.
std::string clients(int count = 4, const char* secret = "s3cret") {
    std::string s = "<key>clients</key><array>";
    for (int i = 0; i < count; ++i)
        s += "<dict><key>clientID</key><string>id" + std::to_string(i) + "</string><key>clientSecret</key><string>" +
             secret + "</string></dict>";
    return s + "</array>";
}

// The body lands directly inside the top-level dictionary, so it must be a run of key and value
// pairs, which is what the other builders return.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

TEST(StartupSettings, ReadsNamesClientsAndHosts) {
    auto s = bl::parseStartupSettings(
        plist(names(host::kHostNames) + clients() +
              "<key>hosts</key><dict><key>api</key><string>http://127.0.0.1:9000</string></dict>"));
    // Has to be an ASSERT: the lines below dereference the result, which holds no settings after a
    // failure.
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->hostNames[bl::kComposeClass], "ComposeViewController");
    EXPECT_EQ(s->hostNames[bl::kDocPresentOptionsMenu], "presentOptionsMenuFromRect:inView:animated:");
    EXPECT_EQ(s->clients[3].clientID, "id3");
    EXPECT_EQ(s->clients[0].clientSecret, "s3cret");
    EXPECT_EQ(s->hosts.at("api"), "http://127.0.0.1:9000");
}

// An absent entry gives the default, while an explicit 0 is kept as 0 and not taken for absent. A
// negative integer, a string and a real each make the whole document fail; none falls back to the
// default.
TEST(StartupSettings, ReadsTheLinkOfferLimitAndRefusesOneThatIsNoCount) {
    const struct {
        const char* entry;
        std::optional<std::uint64_t> limit;  // none: refused
    } cases[] = {
        {"", bl::StartupSettings::kDefaultLinkOfferLimit},
        {"<key>linkOfferLimit</key><integer>0</integer>", 0},
        {"<key>linkOfferLimit</key><integer>52428800</integer>", 52428800},
        {"<key>linkOfferLimit</key><integer>-1</integer>", std::nullopt},
        {"<key>linkOfferLimit</key><string>20 MB</string>", std::nullopt},
        {"<key>linkOfferLimit</key><real>1.5</real>", std::nullopt},
    };
    EXPECT_EQ(bl::StartupSettings::kDefaultLinkOfferLimit, 20'000'000u);
    for (const auto& c : cases) {
        auto s = bl::parseStartupSettings(plist(names(host::kHostNames) + clients() + c.entry));
        // Past this line the result and the expected limit are both present or both absent, so the
        // dereference of c.limit below is covered by the check on s.
        ASSERT_EQ(s.ok(), c.limit.has_value()) << c.entry;
        if (s) {
            EXPECT_EQ(s->linkOfferLimit, *c.limit) << c.entry;
        }
    }
}

// The same document is turned from XML into a node tree and from that into the binary format, then
// given to the same parser, which has to tell the two forms apart by itself.
TEST(StartupSettings, ReadsTheBinaryForm) {
    plist_t root = nullptr;
    std::string xml = plist(names(host::kHostNames) + clients());
    plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    ASSERT_NE(root, nullptr);
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(root, &bin, &len);
    plist_free(root);
    ASSERT_NE(bin, nullptr);
    // The length is passed because binary data can hold zero bytes, at which a plain C string
    // would end. The copy also lets the library's buffer be freed before parsing.
    std::string bytes(bin, len);
    std::free(bin);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It makes sure that the parser really gets the binary form.
    ASSERT_EQ(bytes.rfind("bplist00", 0), 0u);
    auto s = bl::parseStartupSettings(bytes);
    ASSERT_TRUE(s) << s.error().message();
    for (int i = 0; i < bl::kHostNameCount; ++i) EXPECT_EQ(s->hostNames[i], host::kHostNames[i]) << i;
}

TEST(StartupSettings, RefusesWhatIsMissingOrDoesNotFit) {
    // Works on a copy of the valid names and replaces one role's entry, leaving the other eleven
    // as they were.
    auto with = [](int index, const char* name) {
        auto n = host::kHostNames;
        n[index] = name;
        return names(n);
    };
    // Serves for its size only: the loop copies the first eleven valid names, so the list is wrong
    // by its length alone.
    std::array<const char*, 11> eleven{};
    std::string elevenNames = "<key>hostNames</key><array>";
    for (std::size_t i = 0; i < eleven.size(); ++i)
        elevenNames += std::string("<string>") + host::kHostNames[i] + "</string>";
    elevenNames += "</array>";
    // The selector cases fail for different reasons. "actionSheet:" has one colon where the role
    // takes two arguments; "actionSheet::" has the two colons but nothing between them, so
    // counting colons alone would let it through.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty input", ""},
        {"not a property list", "hello"},
        {"an array at the top", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"no host names", plist(clients())},
        {"eleven host names", plist(elevenNames + clients())},
        {"no clients", plist(names(host::kHostNames))},
        {"three clients", plist(names(host::kHostNames) + clients(3))},
        {"an empty secret", plist(names(host::kHostNames) + clients(4, ""))},
        {"a class name with a colon", plist(with(bl::kComposeClass, "Compose:") + clients())},
        {"a one-argument selector without its colon",
         plist(with(bl::kSheetAddButton, "addButtonWithTitle") + clients())},
        {"a selector with the wrong arity", plist(with(bl::kDocSheetClicked, "actionSheet:") + clients())},
        {"an argument-less selector with a colon",
         plist(with(bl::kTypeReporterIdentifier, "typeIdentifier:") + clients())},
        {"an empty keyword", plist(with(bl::kDocSheetClicked, "actionSheet::") + clients())},
        {"a name with a space", plist(with(bl::kMessageViewerClass, "Message Viewer") + clients())},
        {"an empty name", plist(with(bl::kTypeReporterClass, "") + clients())},
        {"hosts that are not a dictionary",
         plist(names(host::kHostNames) + clients() + "<key>hosts</key><string>x</string>")},
    };
    for (const auto& c : cases) {
        auto s = bl::parseStartupSettings(c.bytes);
        ASSERT_FALSE(s) << c.what;
        EXPECT_FALSE(s.error().message().empty()) << c.what;
    }
}

// A device root holding the settings file in one of several shapes, and a
// folder beside it that the root must not reach.
class SettingsFileTest : public ::testing::Test {
public:
    // mkdtemp writes the unique name over the X characters, so the template must be a writable
    // array. The root is a subfolder of the new folder, which leaves room for "outside" next to
    // it. The same valid settings are put both outside and elsewhere below the root, so a refused
    // link is refused for where it leads and not for what it holds.
    void SetUp() override {
        char tmpl[] = "/tmp/brimlet-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        root_ = base_ + "/root";
        // The root is shared by the whole process, so it is saved before being changed; TearDown
        // hands it back to later tests.
        previous_ = foundation::Device::root();
        foundation::Device::setRoot(root_);
        fs::create_directories(root_ + "/var/mobile/Library/Preferences");
        fs::create_directories(root_ + "/var/mobile/Other");
        fs::create_directories(base_ + "/outside");
        good_ = plist(names(host::kHostNames) + clients());
        write(base_ + "/outside/settings.plist", good_);
        write(root_ + "/var/mobile/Other/settings.plist", good_);
    }
    void TearDown() override {
        foundation::Device::setRoot(previous_);
        // With an error code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Joined without a separator, so the constant has to begin with a slash.
    std::string settingsReal() const { return root_ + bl::kStartupSettingsPath; }

    std::string base_, root_, previous_, good_;
};

// Links resolve from the folder that holds them. From Library/Preferences, two steps up reach
// var/mobile, so ../../Other stays below the root; five steps pass Library, mobile, var and the
// root to the base folder, so the other link ends outside. The oversized file is 2 << 20 = 2097152
// spaces.
TEST_F(SettingsFileTest, IsReadBelowTheRootOnlyAndAsARegularFile) {
    const struct {
        const char* what;
        std::function<void(SettingsFileTest&)> make;
        bool read;
        const char* reason;  // part of the failure's message
    } cases[] = {
        {"a plain file", [](SettingsFileTest& t) { write(t.settingsReal(), t.good_); }, true, ""},
        {"a link to a file below the root",
         [](SettingsFileTest& t) { fs::create_symlink("../../Other/settings.plist", t.settingsReal()); }, true, ""},
        {"no file", [](SettingsFileTest&) {}, false, "no settings file"},
        {"a folder", [](SettingsFileTest& t) { fs::create_directory(t.settingsReal()); }, false, "regular file"},
        {"an absolute link out of the root",
         [](SettingsFileTest& t) { fs::create_symlink(t.base_ + "/outside/settings.plist", t.settingsReal()); }, false,
         "outside the device root"},
        {"a relative link that climbs out of the root",
         [](SettingsFileTest& t) { fs::create_symlink("../../../../../outside/settings.plist", t.settingsReal()); },
         false, "outside the device root"},
        {"a linked folder that leads out of the root",
         [](SettingsFileTest& t) {
             // Here the settings file itself is a regular file with the right name; only its
             // parent folder is a link. A check of the last path component alone would accept it.
             // The file name written below must match the end of kStartupSettingsPath.
             fs::remove_all(t.root_ + "/var/mobile/Library/Preferences");
             fs::create_symlink(t.base_ + "/outside", t.root_ + "/var/mobile/Library/Preferences");
             write(t.base_ + "/outside/com.quorvane.brimlet.startup.plist", t.good_);
         },
         false, "outside the device root"},
        {"a file far too large", [](SettingsFileTest& t) { write(t.settingsReal(), std::string(2 << 20, ' ')); }, false,
         "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once for the whole test, so the current folder is
        // removed before a new one is made. Without this, a file or link left by one case would be
        // in the way of the next, and creating a link over an existing path throws.
        TearDown();
        SetUp();
        c.make(*this);
        auto s = bl::readStartupSettings();
        EXPECT_EQ(s.ok(), c.read) << (s ? "" : s.error().message());
        if (c.read && s) {
            // Reading a client back shows that the file's content was parsed, not merely that the
            // file was found.
            EXPECT_EQ(s->clients[2].clientID, "id2");
        } else if (!c.read && !s) {
            EXPECT_NE(s.error().message().find(c.reason), std::string::npos) << s.error().message();
        }
    }
}

// Fixes the roles by number: 6, 9 and 10 are classes and the rest selectors. Moving an entry in
// the list of names means changing these numbers too.
TEST(StartupSettings, RolesTellClassesFromSelectors) {
    for (int i = 0; i < bl::kHostNameCount; ++i) EXPECT_EQ(bl::hostNameIsClass(i), i == 6 || i == 9 || i == 10) << i;
}

}  // namespace

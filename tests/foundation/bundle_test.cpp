/*
 * Checks how bundles, their string tables, their resources and application proxies are found on a
 * temporary device filled with system files. Lookups take device paths or identifiers, and tests
 * that need extra tables write them into a bundle's folders first. Some calls go through runtime
 * messages and others straight to the C++ methods, so both ways in are covered. The device root
 * and the preferred language are shared by the whole process, so the fixture resets the language
 * around each test, and the last test checks what happens when the root changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "foundation/application_proxy.h"
#include "foundation/bundle.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/plist.h"
#include "foundation/url.h"
#include "objc/runtime.h"
#include "temp_device.h"

using namespace foundation;
namespace fs = std::filesystem;

namespace {

class BundleTest : public ::testing::Test {
protected:
    // The true asks for a device populated with system files, without which no bundle would be
    // found.
    BundleTest() : device(true) {}
    void SetUp() override {
        // A failure while filling the device is reported here with its text, and the test body is
        // then not run.
        ASSERT_EQ(device.populateError(), "");
        setPreferredLanguage("en");
    }
    // Tests leave the language on French or another one, and it would otherwise stay set for
    // whatever runs next in this process.
    void TearDown() override { setPreferredLanguage("en"); }
    // Takes a device path, creates its folders and replaces an existing file. The temporary stream
    // closes at the end of its statement, so the bytes can be read as soon as this returns. The
    // assertion ends only this helper, not the calling test.
    void writeFile(const std::string& devicePath, const std::string& text) {
        auto real = Device::realPath(devicePath);
        ASSERT_TRUE(real);
        fs::create_directories(fs::path(*real).parent_path());
        std::ofstream(*real) << text;
    }
    TempDevice device;
};

// Builds a one-entry XML table. Key and value are pasted in as they are, so they must not contain
// & or <.
std::string stringsPlist(const std::string& key, const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>" + key + "</key><string>" +
           value + "</string></dict></plist>\n";
}

TEST_F(BundleTest, FindsSystemBundlesByIdentifierAndByPath) {
    struct Case {
        const char* identifier;
        const char* path;
    };
    const Case cases[] = {
        {"com.apple.UIKit", "/System/Library/Frameworks/UIKit.framework"},
        {"com.apple.WebCore", "/System/Library/Frameworks/WebCore.framework"},
        {"com.apple.mobileslideshow", "/Applications/MobileSlideShow.app"},
        {"com.apple.camera", "/Applications/Camera.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto byId = NSBundle::bundleWithIdentifier(c.identifier);
        ASSERT_TRUE(byId);
        EXPECT_EQ(byId->bundlePath(), c.path);
        // The added slash must make no difference: the lookup has to arrive at the same object as
        // the one by identifier, not at a second bundle for the same folder.
        auto byPath = NSBundle::bundleWithPath(std::string(c.path) + "/");
        ASSERT_TRUE(byPath);
        EXPECT_EQ(byPath.get(), byId.get());
        EXPECT_EQ(byPath->bundleIdentifier(), c.identifier);
    }
    EXPECT_FALSE(NSBundle::bundleWithIdentifier("com.example.none"));
    EXPECT_FALSE(NSBundle::bundleWithIdentifier(""));
    EXPECT_FALSE(NSBundle::bundleWithPath("/System/Library/Frameworks/Missing.framework"));
    // This path names a file inside a bundle, and only a bundle's folder will do.
    EXPECT_FALSE(NSBundle::bundleWithPath("/System/Library/Frameworks/UIKit.framework/Info.plist"));
    // Climbs above the device's root, so it has to give nothing instead of a folder of the host.
    EXPECT_FALSE(NSBundle::bundleWithPath("/../.."));
}

TEST_F(BundleTest, BorrowedWordsFollowTheLanguageAndFallBack) {
    struct Case {
        const char* bundle;  // identifier, or a path when it starts with "/"
        const char* key;
        const char* en;
        const char* fr;
    };
    const Case cases[] = {
        {"com.apple.UIKit", "Cancel", "Cancel", "Annuler"},
        {"com.apple.UIKit", "Save", "Save", "Enregistrer"},
        {"com.apple.UIKit", "Bookmarks", "Bookmarks", "Signets"},
        {"com.apple.UIKit", "Clear", "Clear", "Effacer"},
        {"com.apple.UIKit", "Back", "Back", "Retour"},
        {"com.apple.WebCore", "Choose File", "Choose File", "Choisir le fichier"},
        {"com.apple.WebCore", "link", "link", "lien"},
        {"/System/Library/PrivateFrameworks/iTunesStoreUI.framework", "SIGN_IN", "Sign In", "Connexion"},
        {"/System/Library/PrivateFrameworks/iTunesStoreUI.framework", "SIGN_OUT", "Sign Out", "D\u00e9connexion"},
        {"/System/Library/PreferenceBundles/AccountSettingsUI.bundle", "ACCOUNTS", "Accounts", "Comptes"},
        {"/System/Library/PreferenceBundles/AccountSettingsUI.bundle", "ADD_ACCOUNT", "Add Account",
         "Ajouter un compte"},
    };
    // fr-CA expects the same words as fr, so a language with a region falls back to its base
    // language before English is tried.
    for (const char* lang : {"en", "fr", "fr-CA"}) {
        setPreferredLanguage(lang);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(lang) + " " + c.key);
            // Through the runtime, as the library asks for them.
            objc::Value b = c.bundle[0] == '/' ? objc::sendClass("NSBundle", "bundleWithPath:", c.bundle)
                                               : objc::sendClass("NSBundle", "bundleWithIdentifier:", c.bundle);
            ASSERT_FALSE(b.isNil());
            // The table is nil here, which means the bundle's default table, Localizable.
            objc::Value s = objc::send(b, "localizedStringForKey:value:table:", c.key, "", objc::Value());
            EXPECT_EQ(s.str(), std::string(lang) == "en" ? c.en : c.fr);
        }
    }
}

TEST_F(BundleTest, MissingStringsGiveTheDefaultValueAndEnglishFillsGaps) {
    // The key exists in English alone, in a table that has no French counterpart.
    writeFile("/System/Library/Frameworks/UIKit.framework/en.lproj/Extra.strings",
              stringsPlist("ONLY_EN", "English only"));
    auto uikit = NSBundle::bundleWithIdentifier("com.apple.UIKit");
    ASSERT_TRUE(uikit);
    // Set after the bundle was fetched: the language counts at the time of the lookup, not when
    // the bundle was found.
    setPreferredLanguage("fr");
    EXPECT_EQ(uikit->localizedStringForKeyValueTable("ONLY_EN", "", "Extra"), "English only");
    EXPECT_EQ(uikit->localizedStringForKeyValueTable("NO_SUCH_KEY", "", ""), "");
    EXPECT_EQ(uikit->localizedStringForKeyValueTable("NO_SUCH_KEY", "fallback", ""), "fallback");
    // Cancel is a real key of the default table, but a table that does not exist must not fall
    // back to that one; the caller's default comes back.
    EXPECT_EQ(uikit->localizedStringForKeyValueTable("Cancel", "x", "NoSuchTable"), "x");
    // A table name cannot reach outside the bundle's language folders.
    writeFile("/System/Library/Frameworks/Escape.strings", stringsPlist("Cancel", "escaped"));
    // Two steps up from a language folder is the Frameworks folder, exactly where the file was
    // just written. Getting "x" therefore means that the name was refused, not that the file was
    // missing.
    EXPECT_EQ(uikit->localizedStringForKeyValueTable("Cancel", "x", "../../Escape"), "x");
}

// String tables and Info.plist files are read by the platform's property-list
// reader: XML or binary, text values only; anything that is not a dictionary,
// or that the reader refuses, is no table at all.
TEST_F(BundleTest, StringTablesReadAsPropertyListDictionaries) {
    using Strings = std::map<std::string, std::string>;
    auto binary = [](const objc::Value& v) { return writeBinaryPropertyList(v).value(); };
    std::string deep;
    // The <= makes one array more than the limit allows, and the dictionary around them adds a
    // further level.
    for (int i = 0; i <= kPropertyListMaxNesting; ++i) deep = "<array>" + deep + "</array>";
    // An empty expected means that the bytes give no table at all, which differs from a table
    // without entries. The damaged case keeps the first 20 bytes, so the start of a binary list is
    // there but its trailer is gone.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<Strings> expected;
    } cases[] = {
        {"XML", stringsPlist("Cancel", "Annuler \xC3\xA9"), Strings{{"Cancel", "Annuler \xC3\xA9"}}},
        {"binary, other kinds left out",
         binary(NSDictionary::create(
             {{"Done", objc::Value("OK")}, {"n", objc::Value(3)}, {"list", objc::Value(NSArray::create())}})),
         Strings{{"Done", "OK"}}},
        {"an array", binary(NSArray::create({objc::Value("Done")})), std::nullopt},
        {"damaged binary", binary(NSDictionary::create({{"Done", objc::Value("OK")}})).substr(0, 20), std::nullopt},
        {"nested past the readers' limit", "<plist><dict><key>k</key>" + deep + "</dict></plist>", std::nullopt},
    };
    const std::string path = "/System/Library/Frameworks/UIKit.framework/en.lproj/Case.strings";
    for (const auto& c : cases) {
        // Each case overwrites the same path, so the reader must look at the file anew every time;
        // a remembered table would fail the next case.
        writeFile(path, c.bytes);
        EXPECT_EQ(readStringDictionary(*Device::realPath(path)), c.expected) << c.what;
    }
}

TEST_F(BundleTest, ResourcesAreFoundInsideTheBundleOnly) {
    auto uikit = NSBundle::bundleWithIdentifier("com.apple.UIKit");
    ASSERT_TRUE(uikit);
    // The name and type are given apart here and joined in the next call; both must lead to the
    // same file.
    EXPECT_EQ(objc::send(uikit, "pathForResource:ofType:", "UITabBarDownloadsTemplate", "png").str(),
              "/System/Library/Frameworks/UIKit.framework/UITabBarDownloadsTemplate.png");
    EXPECT_EQ(uikit->resourcePath("UITabBarDownloadsTemplate.png", ""),
              "/System/Library/Frameworks/UIKit.framework/UITabBarDownloadsTemplate.png");
    // Language folders are searched after the bundle's own folder.
    EXPECT_EQ(uikit->resourcePath("Localizable", "strings"),
              "/System/Library/Frameworks/UIKit.framework/en.lproj/Localizable.strings");
    EXPECT_TRUE(objc::send(uikit, "pathForResource:ofType:", "Missing", "png").isNil());
    // The name would lead into a neighbouring bundle, so it is refused.
    EXPECT_FALSE(uikit->resourcePath("../WebCore.framework/Info", "plist"));
}

// Reads only the start of the file: the 8-byte signature, the header chunk's name at 12, then
// width at 16 and height at 20. That takes 24 bytes, so the length is tested first. An unreadable
// file becomes empty text and fails the same test.
bool isPng(const std::string& realPath, unsigned width, unsigned height) {
    const std::string b = foundation::readWholeFile(realPath).valueOr("");
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return false;
    // Joins four bytes, highest first: 00 00 00 39 gives 57. Each goes through unsigned char,
    // because a negative char would spread its sign over the higher bits.
    auto be32 = [&](std::size_t at) {
        return (unsigned(static_cast<unsigned char>(b[at])) << 24) |
               (unsigned(static_cast<unsigned char>(b[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(b[at + 2])) << 8) | unsigned(static_cast<unsigned char>(b[at + 3]));
    };
    return be32(16) == width && be32(20) == height;
}

// Follows the chain a caller uses: identifier to proxy, proxy to folder URL, URL to bundle, and
// back to the same identifier.
TEST_F(BundleTest, ApplicationProxiesLeadToTheApplicationFolderAndIcon) {
    for (const char* id : {"com.apple.mobileslideshow", "com.apple.camera"}) {
        SCOPED_TRACE(id);
        objc::Value proxy = objc::sendClass("LSApplicationProxy", "applicationProxyForIdentifier:", id);
        ASSERT_FALSE(proxy.isNil());
        EXPECT_EQ(objc::send(proxy, "bundleIdentifier").str(), id);
        objc::Value url = objc::send(proxy, "resourcesDirectoryURL");
        ASSERT_TRUE(objc::send(url, "isFileURL").toBool());
        objc::Value bundle = objc::sendClass("NSBundle", "bundleWithURL:", url);
        ASSERT_FALSE(bundle.isNil());
        EXPECT_EQ(objc::send(bundle, "bundleIdentifier").str(), id);
        auto icon = proxy.as<LSApplicationProxy>()->iconPath();
        // iconPath() gives a device path, which has to be mapped to the real file before it can be
        // opened.
        auto real = Device::realPath(icon);
        ASSERT_TRUE(real) << icon;
        EXPECT_TRUE(isPng(*real, 57, 57)) << *real;
    }
    EXPECT_TRUE(objc::sendClass("LSApplicationProxy", "applicationProxyForIdentifier:", "com.example.none").isNil());
    // A framework is not an application.
    EXPECT_FALSE(LSApplicationProxy::applicationProxyForIdentifier("com.apple.UIKit"));
}

TEST_F(BundleTest, ANewDeviceRootForgetsBundlesOfTheOldOne) {
    auto first = NSBundle::bundleWithIdentifier("com.apple.UIKit");
    ASSERT_TRUE(first);
    // Becomes the current device while the fixture's populated one still exists. The reference
    // held in first keeps its bundle object alive, so the lookup below must not find it again
    // through a remembered identifier.
    TempDevice empty(false);
    EXPECT_FALSE(NSBundle::bundleWithIdentifier("com.apple.UIKit"));
}

}  // namespace

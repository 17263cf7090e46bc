/*
 * Checks how extension libraries are picked for a host bundle and how launch options are parsed.
 * The first test hands property list text straight to the filter check. The second goes through a
 * real directory, where a plist beside a library decides whether a load is tried. The last feeds
 * argument lists to the parser and looks at the filled options, the refusals and the leftover
 * arguments.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "host/extension_loader.h"
#include "host/launch_options.h"

namespace {

std::string filter(const std::string& inner) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + inner + "</dict></plist>";
}

TEST(ExtensionFilter, NamesTheBundleOnlyUnderFilterBundles) {
    // A match needs the exact identifier as an element of the Bundles array inside Filter.
    // Different case, a longer identifier, a bare string in place of the array, another key or a
    // top-level Bundles array all fail, and unparsable or empty text counts as no match.
    const struct {
        std::string plist;
        bool matches;
    } cases[] = {
        {filter("<key>Filter</key><dict><key>Bundles</key><array><string>com.apple.mobilemail</string></array></dict>"),
         true},
        {filter("<key>Filter</key><dict><key>Bundles</key><array><string>com.other</string>"
                "<string>com.apple.mobilemail</string></array></dict>"),
         true},
        {filter("<key>Filter</key><dict><key>Bundles</key><array><string>com.apple.MobileMail</string></array></dict>"),
         false},
        {filter(
             "<key>Filter</key><dict><key>Bundles</key><array><string>com.apple.mobilemail.x</string></array></dict>"),
         false},
        {filter("<key>Filter</key><dict><key>Bundles</key><string>com.apple.mobilemail</string></dict>"), false},
        {filter("<key>Filter</key><dict><key>Executables</key><array><string>com.apple.mobilemail</string></array></"
                "dict>"),
         false},
        {filter("<key>Bundles</key><array><string>com.apple.mobilemail</string></array>"), false},
        {filter(""), false},
        {"not a plist", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::filterNamesBundle(c.plist, "com.apple.mobilemail"), c.matches) << c.plist;
}

TEST(ExtensionLoader, LoadsOnlyLibrariesMeantForTheHostAndReportsFailures) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time in separate directories; the
    // removal that follows clears what an earlier process with the same id left.
    fs::path dir = fs::temp_directory_path() / ("brimlet-ext-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string mine = filter(
        "<key>Filter</key><dict><key>Bundles</key><array><string>com.apple.mobilemail</string>"
        "</array></dict>");
    std::string other = filter(
        "<key>Filter</key><dict><key>Bundles</key><array><string>com.apple.springboard</string>"
        "</array></dict>");
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before loadExtensions looks.
    std::ofstream(dir / "Broken.dylib") << "not a library";
    std::ofstream(dir / "Broken.plist") << mine;
    std::ofstream(dir / "Elsewhere.dylib") << "not a library";
    std::ofstream(dir / "Elsewhere.plist") << other;
    std::ofstream(dir / "NoFilter.dylib") << "not a library";
    std::ofstream(dir / "Notes.plist") << mine;  // a filter without a library

    auto loads = host::loadExtensions(dir.string(), "com.apple.mobilemail");
    // Broken is the one name with both a library and a filter naming the bundle. A failed load
    // still gets an entry, while Elsewhere, NoFilter and Notes leave none.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].name, "Broken");
    EXPECT_FALSE(loads[0].loaded);
    EXPECT_FALSE(loads[0].error.empty());

    EXPECT_TRUE(host::loadExtensions((dir / "missing").string(), "com.apple.mobilemail").empty());
    fs::remove_all(dir);
}

TEST(LaunchOptions, ParsesEachOptionAndRefusesBadValues) {
    host::LaunchOptions o;
    auto parsed = host::parseLaunchOptions({"--device", "pad", "--system", "without-activity", "--lang", "fr",
                                            "--device-root", "/tmp/x", "--without-class", "MFTypeReporter"},
                                           o);
    EXPECT_TRUE(parsed) << parsed.error().message();
    EXPECT_TRUE(o.pad);
    EXPECT_FALSE(o.withActivity);
    EXPECT_EQ(o.language, "fr");
    EXPECT_EQ(o.deviceRoot, "/tmp/x");
    EXPECT_EQ(o.withoutClass, "MFTypeReporter");

    const std::vector<std::string> bad[] = {
        {"--device", "watch"}, {"--device"},          {"--system", "with"}, {"--lang", "../en"},
        {"--lang", ""},        {"--device-root", ""}, {"--frobnicate"},
    };
    for (const auto& args : bad) {
        host::LaunchOptions x;
        auto refused = host::parseLaunchOptions(args, x);
        ASSERT_FALSE(refused) << ::testing::PrintToString(args);
        EXPECT_FALSE(refused.error().message().empty());
        EXPECT_EQ(refused.error().code, EINVAL);
    }
    std::vector<std::string> rest;
    host::LaunchOptions y;
    // An argument that is not an option lands in rest when the caller passes a vector for it.
    EXPECT_TRUE(host::parseLaunchOptions({"--device", "phone", "script.txt"}, y, &rest).ok());
    EXPECT_EQ(rest, std::vector<std::string>{"script.txt"});
}

}  // namespace

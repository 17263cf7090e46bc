#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <string>

#include "host/host_names.h"
#include "startup/settings.h"

namespace {

std::string names(const std::array<const char*, 12>& n) {
    std::string s = "<key>hostNames</key><array>";
    for (const char* x : n) s += std::string("<string>") + x + "</string>";
    return s + "</array>";
}

std::string clients(int count = 4, const char* secret = "s3cret") {
    std::string s = "<key>clients</key><array>";
    for (int i = 0; i < count; ++i)
        s += "<dict><key>clientID</key><string>id" + std::to_string(i) +
             "</string><key>clientSecret</key><string>" + secret + "</string></dict>";
    return s + "</array>";
}

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

TEST(StartupSettings, ReadsNamesClientsAndHosts) {
    std::string why;
    auto s = bl::parseStartupSettings(
        plist(names(host::kHostNames) + clients() +
              "<key>hosts</key><dict><key>api</key><string>http://127.0.0.1:9000</string></dict>"),
        &why);
    ASSERT_TRUE(s) << why;
    EXPECT_EQ(s->hostNames[bl::kComposeClass], "ComposeViewController");
    EXPECT_EQ(s->hostNames[bl::kDocPresentOptionsMenu], "presentOptionsMenuFromRect:inView:animated:");
    EXPECT_EQ(s->clients[3].clientID, "id3");
    EXPECT_EQ(s->clients[0].clientSecret, "s3cret");
    EXPECT_EQ(s->hosts.at("api"), "http://127.0.0.1:9000");
}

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
    std::string bytes(bin, len);
    std::free(bin);
    ASSERT_EQ(bytes.rfind("bplist00", 0), 0u);
    std::string why;
    auto s = bl::parseStartupSettings(bytes, &why);
    ASSERT_TRUE(s) << why;
    for (int i = 0; i < bl::kHostNameCount; ++i) EXPECT_EQ(s->hostNames[i], host::kHostNames[i]) << i;
}

TEST(StartupSettings, RefusesWhatIsMissingOrDoesNotFit) {
    auto with = [](int index, const char* name) {
        auto n = host::kHostNames;
        n[index] = name;
        return names(n);
    };
    std::array<const char*, 11> eleven{};
    std::string elevenNames = "<key>hostNames</key><array>";
    for (std::size_t i = 0; i < eleven.size(); ++i) elevenNames += std::string("<string>") + host::kHostNames[i] + "</string>";
    elevenNames += "</array>";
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
        {"a one-argument selector without its colon", plist(with(bl::kSheetAddButton, "addButtonWithTitle") + clients())},
        {"a selector with the wrong arity", plist(with(bl::kDocSheetClicked, "actionSheet:") + clients())},
        {"an argument-less selector with a colon", plist(with(bl::kTypeReporterIdentifier, "typeIdentifier:") + clients())},
        {"an empty keyword", plist(with(bl::kDocSheetClicked, "actionSheet::") + clients())},
        {"a name with a space", plist(with(bl::kMessageViewerClass, "Message Viewer") + clients())},
        {"an empty name", plist(with(bl::kTypeReporterClass, "") + clients())},
        {"hosts that are not a dictionary", plist(names(host::kHostNames) + clients() + "<key>hosts</key><string>x</string>")},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(bl::parseStartupSettings(c.bytes, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(StartupSettings, AMissingFileIsReportedNotFatal) {
    std::string why;
    EXPECT_FALSE(bl::readStartupSettings("/nonexistent/brimlet/startup.plist", &why));
    EXPECT_NE(why.find("no settings file"), std::string::npos) << why;
    EXPECT_FALSE(bl::readStartupSettings("/tmp", &why));  // a folder, not a file
    EXPECT_NE(why.find("regular file"), std::string::npos) << why;
}

TEST(StartupSettings, RolesTellClassesFromSelectors) {
    for (int i = 0; i < bl::kHostNameCount; ++i)
        EXPECT_EQ(bl::hostNameIsClass(i), i == 6 || i == 9 || i == 10) << i;
}

}  // namespace

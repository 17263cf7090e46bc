// The identity table walked row by row: every service it names has what the
// rest of the library needs of it, so that a row added there and nowhere else
// fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cloud/service.h"
#include "common/service_identity.h"

namespace {

std::vector<std::string> rolesOf(const bl::ServiceIdentity& row) {
    std::vector<std::string> roles;
    for (std::size_t i = 0; i < row.hostRoleCount(); ++i) roles.emplace_back(row.hostRoles[i].name);
    return roles;
}

// Every address of a descriptor, by field name; the optional ones only when
// set.
std::vector<std::pair<const char*, std::string>> addressesOf(const bl::BLCloudService& s) {
    std::vector<std::pair<const char*, std::string>> a = {{"authorizeURL", s.authorizeURL},
                                                          {"tokenURL", s.tokenURL},
                                                          {"accountInfoURL", s.accountInfoURL},
                                                          {"listURLFormat", s.listURLFormat},
                                                          {"linkURLFormat", s.linkURLFormat}};
    if (s.downloadURLFormat) a.emplace_back("downloadURLFormat", *s.downloadURLFormat);
    if (s.folderLinkURLFormat) a.emplace_back("folderLinkURLFormat", *s.folderLinkURLFormat);
    return a;
}

class ServiceIdentityTest : public ::testing::Test {
protected:
    void TearDown() override { (void)bl::setServiceHosts(bl::defaultServiceHosts()); }
};

TEST_F(ServiceIdentityTest, EveryRowHasAWordANameAndADescriptor) {
    ASSERT_EQ(bl::service.size(), static_cast<std::size_t>(bl::kServiceCount));
    std::set<std::string_view> words, names;
    for (const bl::ServiceIdentity& row : bl::kServices) {
        SCOPED_TRACE(std::string(row.word));
        EXPECT_TRUE(words.insert(row.word).second);
        EXPECT_TRUE(names.insert(row.displayName).second);
        EXPECT_EQ(bl::serviceIndexNamed(row.word), row.index);
        EXPECT_EQ(bl::serviceIdentity(row.index), &row);
        const bl::BLCloudService& d = bl::service[static_cast<std::size_t>(row.index)];
        EXPECT_EQ(d.name, row.displayName);
        for (const auto& [field, url] : addressesOf(d)) EXPECT_FALSE(url.empty()) << field;
        EXPECT_FALSE(d.contentsKey.empty());
        EXPECT_FALSE(d.nameKey.empty());
        EXPECT_FALSE(d.linkMethod.empty());
        EXPECT_NE(d.dateFormat, nullptr);
        // Addressed by id: the root and the listing's id key go together.
        EXPECT_EQ(d.idKey.has_value(), row.foldersByID);
        EXPECT_EQ(d.rootID.value_or(""), row.rootID);
    }
    EXPECT_EQ(bl::serviceIdentity(bl::kServiceCount), nullptr);
    EXPECT_EQ(bl::serviceIdentity(-1), nullptr);
    EXPECT_EQ(bl::serviceIndexNamed("Dropbox"), -1);  // words are lower case
    EXPECT_EQ(bl::serviceIndexNamed(""), -1);
    EXPECT_EQ(bl::serviceWordList(), "dropbox, box, gdrive or skydrive");
}

TEST_F(ServiceIdentityTest, TheHostRolesAreTheTablesAndEachRowOwnsItsOwn) {
    std::map<std::string, std::string> expected = {
        {std::string(bl::kLoopbackRole.name), std::string(bl::kLoopbackRole.defaultBaseURL)}};
    for (const bl::ServiceIdentity& row : bl::kServices) {
        ASSERT_GT(row.hostRoleCount(), 0u) << row.word;
        for (std::size_t i = 0; i < row.hostRoleCount(); ++i) {
            const bl::HostRole& role = row.hostRoles[i];
            EXPECT_TRUE(bl::checkBaseURL(role.defaultBaseURL).ok()) << role.name;
            EXPECT_TRUE(expected.emplace(role.name, role.defaultBaseURL).second) << role.name << " has two owners";
        }
    }
    EXPECT_EQ(bl::defaultServiceHosts(), expected);
}

// Each role on a port of its own: every address of a descriptor is then seen
// to come from one of its own service's roles, and its redirect from the role
// that the table names.
TEST_F(ServiceIdentityTest, EveryAddressComesFromTheServicesOwnRoles) {
    std::map<std::string, std::string> hosts;
    int port = 10000;
    for (const auto& [role, url] : bl::defaultServiceHosts())
        hosts[role] = "http://127.0.0.1:" + std::to_string(++port);
    ASSERT_TRUE(bl::setServiceHosts(hosts).ok());
    for (const bl::ServiceIdentity& row : bl::kServices) {
        SCOPED_TRACE(std::string(row.word));
        const bl::BLCloudService& d = bl::service[static_cast<std::size_t>(row.index)];
        for (const auto& [field, url] : addressesOf(d)) {
            bool own = false;
            for (const std::string& role : rolesOf(row)) own = own || url.rfind(hosts.at(role) + "/", 0) == 0;
            EXPECT_TRUE(own) << field << " " << url;
        }
        EXPECT_EQ(d.redirectURI, hosts.at(std::string(row.redirectRole)) + std::string(row.redirectPath));
    }
}

}  // namespace

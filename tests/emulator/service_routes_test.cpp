// The emulator's services are the identity table's: each row has its routes,
// a row without them keeps the emulator from starting, and a service index
// outside the table is refused rather than taken for another service.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#include "cloud/service.h"
#include "cloudemu/service_routes.h"

namespace {

using Bound = std::array<const cloudemu::ServiceRoutes*, bl::kServiceCount>;

TEST(ServiceRoutesTest, EveryRowOfTheTableHasRoutesOfItsOwn) {
    Bound bound{};
    ASSERT_EQ(cloudemu::bindRoutes(cloudemu::builtinRoutes(), bound), "");
    for (const bl::ServiceIdentity& row : bl::kServices) {
        SCOPED_TRACE(std::string(row.word));
        const cloudemu::ServiceRoutes* routes = bound[row.index];
        ASSERT_NE(routes, nullptr);
        // Its sign-in paths are its own and no other service's.
        for (std::string_view view : {routes->authorizePath(), routes->tokenPath(), routes->accountPath()}) {
            const std::string path(view);
            for (const bl::ServiceIdentity& other : bl::kServices)
                EXPECT_EQ(bound[other.index]->ownsPath(path), other.index == row.index) << path << " " << other.word;
        }
    }
}

// The routes of all but one row, twice one row's, or of an index that no row
// has: the binding names the fault and leaves what was bound before.
TEST(ServiceRoutesTest, ARowWithoutRoutesOrRoutesWithoutARowAreRefused) {
    const auto builtin = cloudemu::builtinRoutes();
    struct Case {
        std::string name;
        std::vector<cloudemu::RouteRegistration> registrations;
        std::string problem;
    };
    std::vector<Case> cases;
    for (const bl::ServiceIdentity& row : bl::kServices) {
        Case c{"without " + std::string(row.word), {}, "no routes for service '" + std::string(row.word) + "'"};
        std::copy_if(builtin.begin(), builtin.end(), std::back_inserter(c.registrations),
                     [&](const cloudemu::RouteRegistration& r) { return r.service != row.index; });
        cases.push_back(std::move(c));
    }
    Case twice{"box twice", {builtin.begin(), builtin.end()}, "two routes for service 'box'"};
    twice.registrations.push_back({bl::kBox, cloudemu::boxRoutes});
    cases.push_back(std::move(twice));
    const std::string past = std::to_string(bl::kServiceCount);
    Case stranger{"an index of no row", {builtin.begin(), builtin.end()}, "routes for service " + past + ", of no row"};
    stranger.registrations.push_back({bl::kServiceCount, cloudemu::boxRoutes});
    cases.push_back(std::move(stranger));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bound bound{};
        EXPECT_EQ(cloudemu::bindRoutes(c.registrations, bound), c.problem);
        EXPECT_TRUE(std::all_of(bound.begin(), bound.end(), [](auto* r) { return r == nullptr; }));
    }
}

TEST(ServiceRoutesTest, AServiceOutsideTheTableIsAnErrorNotAnotherService) {
    cloudemu::Options o;
    o.root = ::testing::TempDir();
    cloudemu::Emulator emu(o);
    for (int bad : {-1, bl::kServiceCount, bl::kServiceCount + bl::kBox}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(emu.client(bad), std::out_of_range);
        EXPECT_THROW(emu.redirectURI(bad), std::out_of_range);
        EXPECT_THROW(emu.issueTokens(bad), std::out_of_range);
        EXPECT_THROW(emu.issueCode(bad), std::out_of_range);
    }
    for (const bl::ServiceIdentity& row : bl::kServices)
        EXPECT_EQ(emu.client(row.index).id.rfind(std::string(row.word) + "-", 0), 0u) << row.word;
}

// The library pointed at the emulator's hosts expects the redirect that the
// emulator accepts, for every service; and the emulator serves every role.
TEST(ServiceRoutesTest, TheLibraryAndTheEmulatorAgreeOnRolesAndRedirects) {
    cloudemu::Options o;
    o.root = ::testing::TempDir();
    cloudemu::Emulator emu(o);
    auto started = emu.start(0);
    ASSERT_TRUE(started) << started.error().message();
    std::map<std::string, std::string> hosts = emu.hostSettings();
    std::set<std::string> roles, served;
    for (const auto& [role, url] : bl::defaultServiceHosts()) roles.insert(role);
    for (const auto& [role, url] : hosts) served.insert(role);
    EXPECT_EQ(served, roles);
    ASSERT_TRUE(bl::setServiceHosts(hosts).ok());
    for (const bl::ServiceIdentity& row : bl::kServices)
        EXPECT_EQ(bl::service[static_cast<std::size_t>(row.index)].redirectURI, emu.redirectURI(row.index)) << row.word;
    ASSERT_TRUE(bl::setServiceHosts(bl::defaultServiceHosts()).ok());
    std::string described = emu.describeSettings();
    for (const bl::ServiceIdentity& row : bl::kServices)
        EXPECT_NE(described.find(" " + std::string(row.displayName) + " "), std::string::npos) << row.word;
}

}  // namespace

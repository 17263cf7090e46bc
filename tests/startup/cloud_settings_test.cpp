// Handing the start-up settings to the cloud service table: all of it or,
// when a host is refused, none of it, with every refusal in one message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/service.h"
#include "startup/startup.h"

namespace {

// The host table and the client table belong to the whole process, so what one test applies would
// still hold in the next. The fixture copies both before a test and puts them back afterwards,
// also when the test has failed.
class CloudSettings : public ::testing::Test {
protected:
    void SetUp() override {
        hosts_ = bl::serviceHosts();
        for (std::size_t i = 0; i < clients_.size(); ++i) clients_[i] = bl::client[i];
    }
    void TearDown() override {
        (void)bl::setServiceHosts(hosts_);
        bl::setClients(clients_);
    }

    // The clients are numbered, so a value in the wrong place shows: entry 2 gets id2 and secret2.
    static bl::StartupSettings settings(std::map<std::string, std::string> hosts) {
        bl::StartupSettings s;
        for (std::size_t i = 0; i < s.clients.size(); ++i)
            s.clients[i] = {"id" + std::to_string(i), "secret" + std::to_string(i)};
        s.hosts = std::move(hosts);
        return s;
    }

private:
    std::map<std::string, std::string> hosts_;
    std::array<bl::BLCloudClient, bl::kServiceCount> clients_;
};

TEST_F(CloudSettings, AppliesClientsAndHosts) {
    auto applied = bl::applyCloudSettings(settings({{"box.api", "http://127.0.0.1:8123/"}}));
    ASSERT_TRUE(applied) << applied.error().message();
    // The slash at the end of the base URL is dropped when the host is taken.
    EXPECT_EQ(bl::serviceHosts().at("box.api"), "http://127.0.0.1:8123");
    EXPECT_EQ(bl::client[2].clientID, "id2");
    EXPECT_EQ(bl::client[3].clientSecret, "secret3");
}

TEST_F(CloudSettings, RefusedHostsChangeNothingAndAreAllNamed) {
    struct Case {
        std::map<std::string, std::string> hosts;
        std::string message;
    };
    // Several refusals share one prefix and are joined by a semicolon, as the last case shows.
    const std::vector<Case> cases = {
        {{{"nowhere", "http://127.0.0.1"}}, "service hosts: unknown host role 'nowhere'"},
        {{{"box.api", "ftp://127.0.0.1"}},
         "service hosts: base URL of 'box.api' scheme is not http or https: ftp://127.0.0.1"},
        // A good host beside a bad one is not taken either.
        {{{"box.api", "http://127.0.0.1:1"}, {"dropbox.api", "127.0.0.1"}, {"zz", "http://x"}},
         "service hosts: base URL of 'dropbox.api' has no scheme: 127.0.0.1; unknown host role 'zz'"},
    };
    // Taken once before the loop, so every case is held against the same untouched state. The
    // clients are compared too, because a refused host must also keep id0 from being applied.
    const auto before = bl::serviceHosts();
    const std::string clientBefore = bl::client[0].clientID;
    for (const auto& c : cases) {
        auto applied = bl::applyCloudSettings(settings(c.hosts));
        ASSERT_FALSE(applied) << c.message;
        EXPECT_EQ(applied.error().message(), c.message);
        EXPECT_EQ(bl::serviceHosts(), before) << c.message;
        EXPECT_EQ(bl::client[0].clientID, clientBefore) << c.message;
    }
}

}  // namespace

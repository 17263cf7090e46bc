#pragma once
// One cloud emulator per test suite, serving a tree of the suite's own in a
// temporary folder, with the service table and client strings pointed at it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/service.h"
#include "cloudemu/emulator.h"

namespace cloudtest {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class CloudSuite : public ::testing::Test {
protected:
    // A fresh folder for the tree; fill it, then startCloud().
    static void makeTree(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        treeRoot_ = mkdtemp(pattern.data()) ? pattern + "/tree" : "";
    }
    static void startCloud(cloudemu::Options options) {
        options.root = treeRoot_;
        emu_ = new cloudemu::Emulator(options);
        started_ = emu_->start(0);
    }
    static void TearDownTestSuite() {
        delete emu_;
        emu_ = nullptr;
        std::filesystem::remove_all(std::filesystem::path(treeRoot_).parent_path());
    }
    // Every host role and the client strings of the four services.
    static void pointServicesAtCloud() {
        ASSERT_TRUE(started_) << emu_->lastError();
        ASSERT_TRUE(bl::setServiceHosts(emu_->hostSettings()).empty());
        useEmulatorClients();
        emu_->clearFaults();
        emu_->clearRequests();
    }
    static void useEmulatorClients() {
        std::array<bl::BLCloudClient, bl::kServiceCount> clients;
        for (int s = 0; s < bl::kServiceCount; ++s) clients[s] = {emu_->client(s).id, emu_->client(s).secret};
        bl::setClients(clients);
    }

    static inline std::string treeRoot_;
    static inline cloudemu::Emulator* emu_ = nullptr;
    static inline bool started_ = false;
};

}  // namespace cloudtest

#pragma once
// One cloud emulator per test suite, serving a tree of the suite's own in a
// temporary folder, with the service table and client strings pointed at it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cloud/service.h"
#include "cloudemu/emulator.h"
#include "support/served_tree.h"

namespace cloudtest {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class CloudSuite : public ::testing::Test {
protected:
    // A fresh folder for the tree; fill it, then startCloud().
    static void makeTree(const char* prefix) {
        served_ = std::make_unique<testsupport::ServedTree>(prefix);
        treeRoot_ = served_->tree();
    }
    static void startCloud(cloudemu::Options options) {
        started_ = served_->start(std::move(options));
        emu_ = served_->emulator();
    }
    static void TearDownTestSuite() {
        emu_ = nullptr;
        served_.reset();
    }
    // Every host role and the client strings of the four services.
    static void pointServicesAtCloud() {
        ASSERT_TRUE(started_) << started_.error().message();
        ASSERT_TRUE(bl::setServiceHosts(emu_->hostSettings()).ok());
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
    static inline foundation::Result<void> started_ = foundation::Failure{"the cloud emulator was not started"};
    static inline std::unique_ptr<testsupport::ServedTree> served_;
};

}  // namespace cloudtest

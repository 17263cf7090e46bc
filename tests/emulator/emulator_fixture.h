/*
 * Runs one cloud emulator for a whole test suite over a small folder tree on disk, and gives each
 * test a new HTTP client to it. The suite's set-up writes the tree, starts the emulator and keeps
 * the outcome, which every test checks before it sends anything. Faults and chunked replies are
 * reset for each test; tokens, the request log and files written later carry over, so tests that
 * count or list must allow for them. The route table lets one test body run against all the
 * services.
 */
#pragma once
// The emulator over a small tree, spoken to with a plain HTTP client.
#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cloudemu/emulator.h"
#include "support/served_tree.h"

namespace emutest {

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary and closes at the end of this statement, so the bytes are written
    // out before the function returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each service's sign-in, token and account routes.
struct ServiceRoutes {
    int service;
    // Ends in ? or &, so that further parameters can be appended directly.
    const char* authorize;
    const char* token;
    const char* account;
    bool hasRefresh;
};

inline const ServiceRoutes kRoutes[] = {
    {cloudemu::Dropbox, "/1/oauth2/authorize?", "/1/oauth2/token", "/1/account/info", false},
    {cloudemu::Box, "/api/oauth2/authorize?", "/api/oauth2/token", "/2.0/users/me", true},
    {cloudemu::GoogleDrive, "/o/oauth2/auth?scope=profile%20email%20https://x/auth/drive.readonly&", "/o/oauth2/token",
     "/oauth2/v2/userinfo", true},
    {cloudemu::SkyDrive, "/oauth20_authorize.srf?scope=wl.basic%20wl.skydrive&", "/oauth20_token.srf", "/v5.0/me",
     true},
};

class EmulatorSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        served_ = std::make_unique<testsupport::ServedTree>("brimlet-emu");
        root_ = served_->dir();
        writeFile(root_ + "/tree/notes.txt", "hello\n");
        writeFile(root_ + "/tree/Photos/a b.jpg", std::string(5000, 'j'));
        writeFile(root_ + "/tree/Photos/file2.txt", "2");
        writeFile(root_ + "/tree/Photos/File10.txt", "10");
        std::filesystem::create_directories(root_ + "/tree/Empty");
        writeFile(root_ + "/outside/secret.txt", "TOP-SECRET-BYTES");
        std::filesystem::create_symlink(root_ + "/outside/secret.txt", root_ + "/tree/leak.txt");
        cloudemu::Options o;
        o.tokenLifetime = 600;
        started_ = served_->start(o);
        emu_ = served_->emulator();
    }
    static void TearDownTestSuite() {
        // emu_ only borrows from served_, so it is cleared before its owner goes.
        emu_ = nullptr;
        served_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << started_.error().message();
        emu_->clearFaults();
        emu_->setChunkedContent(false);
        client_ = std::make_unique<httplib::Client>("127.0.0.1", emu_->port());
    }
    httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }
    httplib::Result get(const std::string& path, const std::string& token) {
        return client_->Get(path.c_str(), bearer(token));
    }
    httplib::Result refresh(const ServiceRoutes& r, const std::string& token) {
        std::string body = "client_id=" + emu_->client(r.service).id +
                           "&client_secret=" + emu_->client(r.service).secret +
                           "&grant_type=refresh_token&refresh_token=" + token;
        return client_->Post(r.token, body, "application/x-www-form-urlencoded");
    }
    // The parsed reply; the test fails when it is not JSON.
    simdjson::dom::element json(const std::string& body) {
        // The element points into parser_, and the next call to json overwrites it: copy whatever
        // must outlive that.
        auto r = parser_.parse(body);
        EXPECT_FALSE(r.error()) << body;
        return r.value_unsafe();
    }

    static inline std::string root_;
    // Starts as a failure, so a suite whose set-up did not reach the start fails in SetUp with
    // this message.
    static inline foundation::Result<void> started_ = foundation::Failure{"the cloud emulator was not started"};
    static inline cloudemu::Emulator* emu_ = nullptr;
    static inline std::unique_ptr<testsupport::ServedTree> served_;
    std::unique_ptr<httplib::Client> client_;
    simdjson::dom::parser parser_;
};

}  // namespace emutest

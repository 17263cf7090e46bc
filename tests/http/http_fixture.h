/*
 * Gives the HTTP tests temporary files with predictable contents and a fixture that runs one cloud
 * emulator per suite. The suite setup writes the served files before the emulator starts; each
 * test's setup then checks that it started, resets its switches and takes a new token. Tests build
 * requests with that token and turn the main run loop until their callbacks have fired. At the end
 * of each test the loop must fall idle, because the next test uses the same one.
 */
#pragma once
// An emulator over a small folder tree, and a run loop on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cloudemu/emulator.h"
#include "foundation/http/url_connection.h"
#include "foundation/run_loop.h"
#include "support/served_tree.h"

namespace httptest {

// mkdtemp writes the chosen name over the X's, so it needs a string of its own to change. If the
// directory cannot be made, the result is an empty string.
inline std::string makeTempDir(const char* tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("brimlet-") + tag + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// Makes the parent folders and replaces a file that is already there. The stream is a temporary,
// so the file is closed by the end of the statement and can be read straight after.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ at every position of a block, so a lost or repeated
// block shows up.
inline std::string patternBytes(std::size_t n) {
    // Without the i / 251 term the bytes would repeat every 256 positions. With it, position 0
    // holds 0 while position 256 holds 33536 + 1, which is 1 in the low byte.
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

// One emulator for the whole suite: stopping one waits for its idle
// connections, so it is started once.
class EmulatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        served_ = std::make_unique<testsupport::ServedTree>("brimlet-http");
        root_ = served_->tree();
        writeFile(root_ + "/notes.txt", "hello\n");
        big_ = patternBytes(3 * 1024 * 1024 + 17);
        writeFile(root_ + "/Photos/big.bin", big_);
        started_ = served_->start();
        emu_ = served_->emulator();
    }
    // emu_ is a plain pointer obtained from served_, so it is cleared before its source is
    // destroyed.
    static void TearDownTestSuite() {
        emu_ = nullptr;
        served_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << started_.error().message();
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        // The emulator outlives the test, so faults, throttling and chunking set by an earlier one
        // are undone here.
        emu_->clearFaults();
        emu_->setThrottle(0);
        emu_->setChunkedContent(false);
        token_ = emu_->issueTokens(cloudemu::Dropbox).access;
    }
    void TearDown() override { EXPECT_TRUE(foundation::RunLoop::main().runUntilIdle(30)); }

    std::string url(const std::string& path) const { return emu_->baseURL() + path; }
    objc::Ref<foundation::NSMutableURLRequest> request(const std::string& path, bool withToken = true) {
        auto r = foundation::NSMutableURLRequest::requestWithURL(objc::Value(url(path)));
        if (withToken) r->addValueForHTTPHeaderField("Bearer " + token_, "Authorization");
        return r;
    }
    static bool spin(const std::function<bool()>& done, double limit = 30) {
        return foundation::RunLoop::main().runUntil(done, limit);
    }

    static inline std::string root_;
    static inline std::string big_;
    // Starts as a failure, so SetUp stops the test if the suite setup did not get as far as
    // starting the emulator.
    static inline foundation::Result<void> started_ = foundation::Failure{"the cloud emulator was not started"};
    static inline cloudemu::Emulator* emu_ = nullptr;
    static inline std::unique_ptr<testsupport::ServedTree> served_;
    std::string token_;
};

}  // namespace httptest

#pragma once
// Uploads against the cloud emulator: a fresh device per test on the
// virtual clock, a device file of varied bytes, the four services pointed
// at the emulator, and a folder of each test's own at the top of the
// account.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloud/cloud_upload.h"
#include "cloud_suite.h"
#include "foundation/fd_io.h"
#include "foundation/run_loop.h"
#include "foundation/temp_device.h"
#include "uikit/alerts/ui_alerts.h"
#include "support/pattern_bytes.h"

namespace uploadtest {

using bl::BLCloudUpload;
using bl::BLUploadTarget;
using objc::Ref;
using objc::Value;

inline constexpr std::size_t kBigSize = 60'000'000;
inline constexpr const char* kDocuments = "/var/mobile/Documents";

using testsupport::patternBytes;

inline ::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at byte " << at;
}

// One service's part in a table of cases.
struct ServiceCase {
    int service;
    const char* word;
    // The requests that carry the file's bytes, as a fault pattern.
    const char* bodyPattern;
    bool resumes;
};

inline const ServiceCase kServiceCases[] = {
    {bl::kDropbox, "dropbox", "PUT /1/chunked_upload", true},
    {bl::kBox, "box", "POST /api/2.0/files/content", false},
    {bl::kGoogleDrive, "gdrive", "PUT /upload/drive/v2/files", true},
    {bl::kSkyDrive, "skydrive", "PUT /v5.0/*", false},
};

class UploadTest : public cloudtest::CloudSuite {
protected:
    static void SetUpTestSuite() {
        makeTree("brimlet-upload");
        startCloud({});
    }

    void SetUp() override {
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        foundation::RunLoop::main().adoptCurrentThread();
        pointServicesAtCloud();
        emu_->setUploadThrottle(0);
    }
    void TearDown() override {
        for (auto& u : bl::runningUploads()) u->cancel();
        settle();
        for (auto& a : uikit::UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        settle();
        emu_->setUploadThrottle(0);
        emu_->clearFaults();
    }

    static void settle() { foundation::RunLoop::main().runUntilIdle(); }
    static bool spin(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 120); }

    // A signed-in account of the service; `saves` counts the stored renewals.
    BLUploadTarget account(int service) {
        auto tokens = emu_->issueTokens(service);
        auto record = foundation::NSDictionary::create();
        record->setObjectForKey(Value(tokens.access), "token");
        if (!tokens.refresh.empty()) record->setObjectForKey(Value(tokens.refresh), "rtoken");
        BLUploadTarget t;
        t.service = service;
        t.account = record;
        t.saveTokens = [this] { ++saves; };
        return t;
    }

    // The folder `name` at the top of the account, found or made.
    BLUploadTarget topFolder(const BLUploadTarget& where, const std::string& name) {
        std::optional<foundation::Result<BLUploadTarget>> got;
        bl::findOrMakeTopFolder(where, name, [&](foundation::Result<BLUploadTarget> r) { got = std::move(r); });
        EXPECT_TRUE(spin([&] { return got.has_value(); })) << name;
        if (!got || !*got) {
            ADD_FAILURE() << name << ": " << (got ? got->error().message() : "no answer");
            return where;
        }
        return **got;
    }

    // A device file of `bytes`; its device path.
    std::string deviceFile(const std::string& name, const std::string& bytes) {
        const std::string path = std::string(kDocuments) + "/" + name;
        cloudtest::writeFile(device.root() + path, bytes);
        return path;
    }

    // Starts an upload and runs the loop until it has ended.
    Ref<BLCloudUpload> upload(const BLUploadTarget& to, const std::string& devicePath, const std::string& name) {
        auto started = BLCloudUpload::start(to, devicePath, name);
        if (!started) {
            ADD_FAILURE() << started.error().message();
            return nullptr;
        }
        Ref<BLCloudUpload> u = *started;
        EXPECT_TRUE(spin([&] { return u->hasEnded(); }));
        return u;
    }

    static std::string treeFile(const std::string& folder, const std::string& name) {
        return foundation::readWholeFile(treeRoot_ + "/" + folder + "/" + name).valueOr("");
    }
    static std::vector<std::string> treeNames(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(treeRoot_ + "/" + folder, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::size_t countRequests(const std::function<bool(const cloudemu::RequestRecord&)>& which) {
        std::size_t n = 0;
        for (auto& r : emu_->requests()) n += which(r) ? 1 : 0;
        return n;
    }
    static std::size_t alertCount() { return uikit::UIAlertView::shownAlerts().size(); }

    TempDevice device{false};
    int saves = 0;
};

}  // namespace uploadtest

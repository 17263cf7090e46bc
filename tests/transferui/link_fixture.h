#pragma once
// The launched host with Brimlet's hooks and a compose screen, an account of
// one service in the cloud browser's configuration, and the cloud emulator
// on loopback serving a tree of the suite's own; the device's Documents hold
// the 60 MB sample movie that device set-up makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brimlet/sample_movie.h"
#include "cloud/account_store.h"
#include "cloud/cloud_upload.h"
#include "cloud/service.h"
#include "cloudemu/emulator.h"
#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/run_loop.h"
#include "host/compose_view_controller.h"
#include "host/mail_application.h"
#include "objc/runtime.h"
#include "support/hosted_app.h"
#include "support/served_tree.h"
#include "transfer/link_offer.h"
#include "transfer/send_as_link.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controls/ui_control.h"

namespace linktest {

namespace fs = std::filesystem;
using objc::Ref;
using objc::Value;

inline fs::path deviceRoot() { return fs::temp_directory_path() / ("brimlet-links-" + std::to_string(::getpid())); }

inline constexpr const char* kMovie = brimlet::kSampleMoviePath;
inline constexpr const char* kSmall = "/var/mobile/Documents/notes.txt";

inline std::string readReal(const fs::path& p) { return foundation::readWholeFile(p.string()).valueOr(""); }

// Where the bytes of a copy of the movie first differ from the movie's, or
// success when they are the movie's, all of them.
inline ::testing::AssertionResult isTheMovie(const std::string& bytes) {
    if (bytes.size() != brimlet::kSampleMovieBytes)
        return ::testing::AssertionFailure() << bytes.size() << " bytes, not " << brimlet::kSampleMovieBytes;
    std::string expected(bytes.size(), '\0');
    brimlet::sampleMovieBytes(0, expected.data(), expected.size());
    if (bytes == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (bytes[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "first difference at byte " << at;
}

class LinkTest : public ::testing::TestWithParam<long> {
protected:
    static void SetUpTestSuite() {
        static const bool launched = [] {
            EXPECT_EQ(testing_support::launchHostedApp(deviceRoot().string()), "");
            // As start() does after the hooks.
            bl::registerSendAsLinkClass();
            auto movie = foundation::Device::realPath(kMovie);
            EXPECT_TRUE(movie && brimlet::writeSampleMovie(*movie).ok());
            std::ofstream(*foundation::Device::realPath(kSmall)) << "a small note\n";
            return true;
        }();
        (void)launched;
        served_ = std::make_unique<testsupport::ServedTree>("brimlet-links-tree");
        auto started = served_->start();
        ASSERT_TRUE(started) << started.error().message();
        emu_ = served_->emulator();
        ASSERT_TRUE(bl::setServiceHosts(emu_->hostSettings()).ok());
        std::array<bl::BLCloudClient, bl::kServiceCount> clients;
        for (int s = 0; s < bl::kServiceCount; ++s) clients[s] = {emu_->client(s).id, emu_->client(s).secret};
        bl::setClients(clients);
    }
    static void TearDownTestSuite() {
        emu_ = nullptr;
        served_.reset();
    }

    void SetUp() override {
        service_ = GetParam();
        bl::setLinkOfferLimit(20'000'000);
        emu_->clearFaults();
        emu_->setUploadThrottle(0);
        std::error_code ec;
        fs::remove_all(tree() / "Brimlet", ec);
        writeAccount(service_);
        settle();
        compose_ = host::MailApplication::shared().compose(false);
        settle();
        ASSERT_TRUE(compose_);
    }
    void TearDown() override {
        for (auto& a : uikit::UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        for (auto& s : uikit::UIActionSheet::shownSheets()) s->dismissWithClickedButtonIndexAnimated(-1, false);
        for (auto& u : bl::runningUploads()) u->cancel();
        settle();
        if (compose_) objc::send(compose_, "dismissViewControllerAnimated:completion:", false, nullptr);
        compose_ = nullptr;
        settle();
    }

    static void settle() { foundation::RunLoop::main().runUntilIdle(); }
    static fs::path tree() { return served_->tree(); }

    // The configuration of the cloud browser with one signed-in account of
    // `service`, its tokens the emulator's own.
    static void writeAccount(long service) {
        auto tokens = emu_->issueTokens(static_cast<int>(service));
        auto record = foundation::NSDictionary::create({{"token", tokens.access},
                                                        {"uname", std::string("Robin Quill")},
                                                        {"user", std::string("robin.quill@example.test")},
                                                        {"uid", std::string("test")}});
        if (!tokens.refresh.empty()) record->setObjectForKey(Value(tokens.refresh), "rtoken");
        auto config = foundation::NSDictionary::create();
        config->setObjectForKey(Value(foundation::NSArray::create({Value(record)})), "z" + std::to_string(service));
        auto real = foundation::Device::realPath(bl::BLAccountStore::kConfigPath);
        ASSERT_TRUE(real);
        fs::create_directories(fs::path(*real).parent_path());
        std::ofstream(*real, std::ios::binary | std::ios::trunc) << bl::BLAccountStore::encode(*config);
    }

    std::string accountButton() const { return std::string(bl::kServices[service_].displayName) + ": Robin Quill"; }

    // What the file browser hands the compose controller when files are picked.
    void pick(const std::vector<std::string>& paths) {
        std::vector<Value> items;
        for (const auto& p : paths) items.emplace_back(p);
        objc::send(compose_, "finder:didSelectItemsAtPaths:", Value(),
                   Value(foundation::NSArray::create(std::move(items))));
        settle();
    }
    std::string body() const {
        Value document = compose_->bodyField()->document();
        return objc::send(objc::send(document, "body"), "innerHTML").str();
    }
    static std::vector<std::string> sheetButtons() {
        auto sheets = uikit::UIActionSheet::shownSheets();
        return sheets.empty() ? std::vector<std::string>{} : sheets.back()->buttonTitles();
    }
    static void tapSheet(const std::string& title) {
        auto sheets = uikit::UIActionSheet::shownSheets();
        ASSERT_FALSE(sheets.empty()) << "no sheet for " << title;
        for (long i = 0; i < sheets.back()->numberOfButtons(); ++i)
            if (sheets.back()->buttonTitleAtIndex(i) == title) return sheets.back()->tapButtonAtIndex(i);
        FAIL() << "no button " << title;
    }
    // Links between the account's button and their end.
    static long pendingLinks() { return objc::sendClass("BLSendAsLink", "pendingLinks").toInt(); }
    static bool waitForLinks() {
        return foundation::RunLoop::main().runUntil([] { return pendingLinks() == 0; }, 600);
    }
    // The names in the account's folder, partial ones included.
    static std::vector<std::string> brimletFolder() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(tree() / "Brimlet", ec)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The bar on the progress sheet shown, or none.
    static uikit::UIProgressView* shownBar() {
        auto alerts = uikit::UIAlertView::shownAlerts();
        if (alerts.empty()) return nullptr;
        for (auto& v : alerts.back()->subviews())
            if (auto* bar = dynamic_cast<uikit::UIProgressView*>(v.get())) return bar;
        return nullptr;
    }
    // The account's target, as the cloud browser's configuration holds it.
    bl::BLUploadTarget accountTarget() const {
        bl::BLAccountStore store;
        store.loadConfig();
        bl::BLUploadTarget t;
        t.service = service_;
        t.account = store.accounts(service_)->objectAtIndex(0).ref<foundation::NSDictionary>();
        return t;
    }

    static inline std::unique_ptr<testsupport::ServedTree> served_;
    static inline cloudemu::Emulator* emu_ = nullptr;
    long service_ = 0;
    Ref<host::ComposeViewController> compose_;
};

}  // namespace linktest

// An account going away while its files download, and a configuration that
// cannot be saved while the browser closes.
#include "browser_fixture.h"

#include "automation/automation.h"
#include "cloud/cloud_download.h"
#include "cloud/token_refresh.h"

namespace browsertest {
namespace {

namespace fs = std::filesystem;
using bl::BLCloudDownload;

class AccountLifecycle : public BrowserTest {
protected:
    static constexpr std::size_t kBigSize = 4 * 1024 * 1024;

    static void SetUpTestSuite() {
        makeTree("brimlet-lifecycle");
        writeFile(treeRoot_ + "/big.bin", std::string(kBigSize, 'b'));
        startCloud({});
    }
    void TearDown() override {
        emu_->setThrottle(0);
        for (auto& d : bl::runningDownloads()) d->cancelByUser();
        BrowserTest::TearDown();
    }

    static bool exists(const std::string& devicePath) {
        auto real = foundation::Device::realPath(devicePath);
        return real && fs::exists(*real);
    }
    static std::vector<std::string> runningPaths() {
        std::vector<std::string> out;
        for (auto& d : bl::runningDownloads()) out.push_back(d->downloadPath());
        return out;
    }
    // The open account's big.bin on its way, and a download of another
    // cache folder whose name begins with the account's.
    std::string startDownloads() {
        emu_->setThrottle(256 * 1024);
        std::string cache = *browser->store().cacheRoot();
        EXPECT_TRUE(automation::tapRow("big.bin").ok());
        EXPECT_TRUE(foundation::RunLoop::main().runUntil(
            [] { return bl::runningDownloads().size() == 1 && bl::runningDownloads()[0]->receivedLength() > 0; }, 30));
        auto request = foundation::NSMutableURLRequest::requestWithURL(
            Value(emu_->baseURL() + "/1/files/dropbox/big.bin"));
        request->addValueForHTTPHeaderField("Bearer " + emu_->issueTokens(cloudemu::Dropbox).access, "Authorization");
        sibling_ = cache + "x/%/big.bin";
        EXPECT_TRUE(BLCloudDownload::create(request, sibling_, nullptr));
        return cache;
    }
    // Right after the account went: only the other folder's download runs;
    // once that one ends, nothing of the account has come back and no
    // alert was shown.
    void expectOnlyTheSiblingGoesOn(const std::string& cache) {
        EXPECT_EQ(runningPaths(), std::vector<std::string>{sibling_});
        EXPECT_FALSE(exists(cache));
        emu_->setThrottle(0);
        settle();
        EXPECT_TRUE(bl::runningDownloads().empty());
        EXPECT_FALSE(exists(cache)) << "a download finished into the removed folder";
        EXPECT_TRUE(exists(sibling_)) << "another folder's download is not the account's";
        EXPECT_EQ(automation::alerts(), "");
    }

    std::string sibling_;
};

TEST_F(AccountLifecycle, SigningOutStopsTheAccountsDownloadsBeforeItsCacheGoes) {
    open();
    signIn(1);
    const std::string cache = startDownloads();
    browser->showInfo(Value());
    ASSERT_TRUE(automation::tapSheetButton("Sign Out").ok());
    expectOnlyTheSiblingGoesOn(cache);
    EXPECT_NE(home(), nullptr);
}

TEST_F(AccountLifecycle, BackKeepsTheDownloadsAndDeletingTheAccountStopsThem) {
    open();
    signIn(1);
    const std::string cache = startDownloads();
    browser->showInfo(Value());
    ASSERT_TRUE(automation::tapSheetButton("Back").ok());
    EXPECT_EQ(runningPaths().size(), 2u) << "leaving an account lets its downloads run";
    auto* table = home()->tableView();
    auto row = uikit::NSIndexPath::create(0, 1);
    ASSERT_TRUE(table->swipeToDelete(row.get()));
    ASSERT_TRUE(table->confirmDelete());
    expectOnlyTheSiblingGoesOn(cache);
}

TEST_F(AccountLifecycle, ClosingTheBrowserWhenTheFileCannotBeSavedAlertsOnce) {
    open();
    signIn(1);
    ASSERT_EQ(automation::alerts(), "");
    auto config = *foundation::Device::realPath(bl::BLAccountStore::kConfigPath);
    fs::remove(config);
    fs::create_directories(config + "/in-the-way");
    close();
    EXPECT_EQ(uikit::UIAlertView::shownAlerts().size(), 1u) << automation::alerts();
}

TEST_F(AccountLifecycle, ARefreshStillOnItsWayWhenTheAccountGoesSaysNothing) {
    open();
    signIn(1);
    emu_->revokeTokens();
    emu_->holdReplies("/api/oauth2/token");
    topList()->refresh();
    const foundation::NSDictionary* account = browser->store().account().get();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return bl::isRefreshingTokens(account); }, 30));
    browser->serviceRemoveAccountAtIndex(1, 0);
    emu_->releaseHeld();
    settle();
    EXPECT_EQ(automation::alerts(), "") << "the refused refresh of a removed account offered to sign in to it";
}

}  // namespace
}  // namespace browsertest

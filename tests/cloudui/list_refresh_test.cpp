// A refused access token: one refresh per failure, shared by every request
// of the account that waits for it, the repeated listing, and the alerts
// when the refresh or the repeat fails.
#include "list_fixture.h"

namespace listtest {
namespace {

using ListRefreshTest = ListTest;

const std::vector<std::string> kRootRows = {"Big", "Photos", "Rev", "notes.txt"};

// The listing paths of the root folder.
constexpr const char* kDropboxRootListing = "/1/metadata/dropbox/";
constexpr const char* kBoxRootListing = "/2.0/folders/0/items";

TEST_F(ListRefreshTest, ExpiredTokenIsRefreshedOnceAndTheListingRepeated) {
    for (int service : {1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        emu_->clearRequests();
        auto account = signedIn(service);
        const std::string oldToken = account->objectForKey("token").str();
        emu_->advanceClock(601);
        auto list = open(service, account, "/");
        EXPECT_EQ(refreshRequests(), 1u);
        EXPECT_EQ(listingRequests(), 2u);
        EXPECT_EQ(rowNames(*list), kRootRows);
        EXPECT_TRUE(alerts().empty());
        // The cloud controller got the answer and renewed the open account.
        ASSERT_EQ(cloud->savedTokens.size(), 1u);
        EXPECT_EQ(cloud->savedTokens[0].first, service);
        ASSERT_TRUE(cloud->savedTokens[0].second);
        EXPECT_NE(account->objectForKey("token").str(), oldToken);
        EXPECT_EQ(account->objectForKey("token"), cloud->savedTokens[0].second->objectForKey("access_token"));
        // The repeated listing's reply ends the renewal.
        EXPECT_FALSE(list->isRetry());
        EXPECT_FALSE(list->isBusy());
    }
}

TEST_F(ListRefreshTest, OffTheCloudControllerTheListRenewsTheAccountItself) {
    auto account = signedIn(1);
    const std::string oldToken = account->objectForKey("token").str();
    const std::string oldRefresh = account->objectForKey("rtoken").str();
    emu_->advanceClock(601);
    auto list = BLCloudListController::create(1, account, "/");
    list->view();
    settle();
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(rowNames(*list), kRootRows);
    EXPECT_NE(account->objectForKey("token").str(), oldToken);
    // Box hands out a new refresh token with every refresh.
    EXPECT_NE(account->objectForKey("rtoken").str(), oldRefresh);
    EXPECT_FALSE(account->objectForKey("rtoken").str().empty());
}

TEST_F(ListRefreshTest, ListsOfOneAccountRefusedAtOnceShareOneRefresh) {
    struct Case {
        int service;
        bool refreshTokenWorks;
    } cases[] = {{1, true}, {2, true}, {3, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name + (c.refreshTokenWorks ? "" : ", dead refresh token"));
        emu_->clearRequests();
        auto account = signedIn(c.service);
        if (!c.refreshTokenWorks) account->setObjectForKey(Value("dead"), "rtoken");
        emu_->advanceClock(601);
        auto first = show(c.service, account, "/");
        auto other = controller(account);
        auto second = BLCloudListController::create(c.service, account, "/Photos");
        other->initWithRootViewController(second);
        second->view();
        ASSERT_TRUE(first->isBusy() && second->isBusy());
        settle();
        EXPECT_EQ(refreshRequests(), 1u);
        EXPECT_FALSE(first->isBusy() || second->isBusy());
        if (c.refreshTokenWorks) {
            // Each refused once; then /Photos, of no known id yet, is found
            // by listing the root above it.
            EXPECT_EQ(listingRequests(), 5u);
            EXPECT_EQ(rowNames(*first), kRootRows);
            EXPECT_FALSE(second->folderContents().empty());
            EXPECT_EQ(cloud->savedTokens.size() + other->savedTokens.size(), 1u);
            EXPECT_TRUE(alerts().empty());
        } else {
            // One alert for the refresh; neither listing is repeated.
            EXPECT_EQ(listingRequests(), 2u);
            EXPECT_EQ(alerts().size(), 1u);
            EXPECT_TRUE(first->folderContents().empty() && second->folderContents().empty());
        }
        for (auto& a : alerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        second.reset();
        other.reset();
        settle();
    }
}

// The refusal of one list comes back only after the other list's refresh
// failed: it shares that failure, which was reported once, instead of
// spending the refresh token again. A listing asked for afterwards tries anew.
TEST_F(ListRefreshTest, ARefusalArrivingAfterTheSharedRefreshFailedEndsQuietly) {
    auto account = signedIn(0);
    account->setObjectForKey(Value("dead"), "rtoken");
    emu_->injectFault(kDropboxRootListing, cloudemu::Fault::Unauthorized);
    emu_->injectFault("/1/metadata/dropbox/Photos", cloudemu::Fault::Unauthorized);
    emu_->holdReplies(kDropboxRootListing);
    auto late = show(0, account, "/");
    auto other = controller(account);
    auto early = BLCloudListController::create(0, account, "/Photos");
    other->initWithRootViewController(early);
    early->view();
    foundation::RunLoop::main().runUntil([] { return !alerts().empty(); }, 30);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_FALSE(early->isBusy());
    EXPECT_TRUE(late->isBusy());

    emu_->releaseHeld();
    settle();
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(listingRequests(), 2u);
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_FALSE(late->isBusy());
    EXPECT_TRUE(late->folderContents().empty());

    for (auto& a : alerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
    settle();
    late->refresh();
    settle();
    EXPECT_EQ(refreshRequests(), 2u);
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(ListRefreshTest, RequestSentBeforeAnotherRenewedTheTokenIsRepeatedWithoutRefresh) {
    auto account = signedIn(1);
    emu_->advanceClock(601);
    auto renewed = emu_->issueTokens(1);
    auto list = show(1, account, "/");  // sent with the expired token
    account->setObjectForKey(Value(renewed.access), "token");
    settle();
    EXPECT_EQ(refreshRequests(), 0u);
    EXPECT_EQ(listingRequests(), 2u);
    EXPECT_EQ(rowNames(*list), kRootRows);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ListRefreshTest, RefusedTwiceInARowAfterOneRefreshShowsHTTP0) {
    auto account = signedIn(1);
    emu_->injectFault(kBoxRootListing, cloudemu::Fault::Unauthorized, 2);
    auto list = open(1, account, "/");
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(listingRequests(), 2u);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 0");
    EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
    EXPECT_TRUE(list->folderContents().empty());
    EXPECT_FALSE(list->isRetry());
    EXPECT_FALSE(list->isBusy());
}

TEST_F(ListRefreshTest, RefusedWithoutRefreshTokenShowsHTTP0WithTheBody) {
    auto account = signedIn(0);
    account->removeObjectForKey("rtoken");
    emu_->injectFault(kDropboxRootListing, cloudemu::Fault::Unauthorized, 1);
    auto list = open(0, account, "/");
    EXPECT_EQ(refreshRequests(), 0u);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 0");
    EXPECT_NE(shown[0]->message().find("access token"), std::string::npos) << shown[0]->message();
    EXPECT_TRUE(list->folderContents().empty());
    EXPECT_FALSE(objc::send(list, "retry:", Value()).toBool());
}

TEST_F(ListRefreshTest, RefusedRefreshOffersToSignInAgain) {
    auto account = signedIn(1);
    account->setObjectForKey(Value("dead"), "rtoken");
    emu_->advanceClock(601);
    auto list = open(1, account, "/");
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(listingRequests(), 1u);  // not repeated
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 400");
    EXPECT_NE(shown[0]->message().find("invalid_grant"), std::string::npos) << shown[0]->message();
    ASSERT_EQ(shown[0]->buttonTitles(), (std::vector<std::string>{"Cancel", "Sign In"}));
    EXPECT_FALSE(list->isRetry());
    EXPECT_TRUE(cloud->signIns.empty());
    shown[0]->tapButtonAtIndex(1);
    EXPECT_EQ(cloud->signIns, std::vector<long>{1});
    EXPECT_TRUE(alerts().empty());

    // The next failing request may try a refresh again.
    list->refresh();
    settle();
    EXPECT_EQ(refreshRequests(), 2u);
    ASSERT_EQ(alerts().size(), 1u);
    alerts()[0]->tapButtonAtIndex(alerts()[0]->cancelButtonIndex());
    EXPECT_EQ(cloud->signIns.size(), 1u);
}

TEST_F(ListRefreshTest, RefreshWithoutAnswerShowsHTTP0WithoutSignIn) {
    auto account = signedIn(1);
    emu_->advanceClock(601);
    emu_->injectFault("/api/oauth2/token", cloudemu::Fault::Hangup);
    auto list = open(1, account, "/");
    EXPECT_EQ(listingRequests(), 1u);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 0");
    EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
    EXPECT_FALSE(list->isBusy());
}

TEST_F(ListRefreshTest, RetryThroughTheRuntimeRunsTheGivenAction) {
    auto account = signedIn(2);
    auto list = open(2, account, "/");
    emu_->clearRequests();
    auto action = objc::make<CountingAction>();
    EXPECT_TRUE(objc::send(list, "retry:", action).toBool());
    EXPECT_TRUE(list->isBusy());
    EXPECT_FALSE(list->refreshItem()->isEnabled());
    settle();
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(action->runs, 1);
    EXPECT_TRUE(list->isRetry());  // set, and no request followed to clear it
    // One renewal per failure: a second one is declined until a reply clears it.
    EXPECT_FALSE(list->retry([] {}));
    list->refresh();
    settle();
    EXPECT_FALSE(list->isRetry());
}

}  // namespace
}  // namespace listtest

// A refused access token: one refresh per failure, shared by every request
// of the account that waits for it, the repeated listing, and the alerts
// when the refresh or the repeat fails.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/url.h"
#include "list_fixture.h"

namespace listtest {
namespace {

using ListRefreshTest = ListTest;

// Compared as a whole vector, so the tests check the order of the rows as well as their names.
const std::vector<std::string> kRootRows = {"Big", "Photos", "Rev", "notes.txt"};

// The listing paths of the root folder.
constexpr const char* kDropboxRootListing = "/1/metadata/dropbox/";
// Serves both as the path on which faults are injected and as the prefix by which listing requests
// are counted.
constexpr const char* kBoxRootListing = "/2.0/folders/0/items";

// The first listing is refused, one refresh follows and the listing is sent again: one refresh
// request and two listing requests for each service.
TEST_F(ListRefreshTest, ExpiredTokenIsRefreshedOnceAndTheListingRepeated) {
    for (int service : {1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        emu_->clearRequests();
        auto account = signedIn(service);
        // Copied as a string now, because the renewal overwrites the value in this same record.
        const std::string oldToken = account->objectForKey("token").str();
        // Moving the emulator's clock on makes the service refuse the token just issued. It must
        // come after signing in and before the list is opened, so that the very first listing is
        // the one refused.
        emu_->advanceClock(601);
        auto list = open(service, account, "/");
        EXPECT_EQ(refreshRequests(), 1u);
        EXPECT_EQ(listingRequests(), 2u);
        EXPECT_EQ(rowNames(*list), kRootRows);
        EXPECT_TRUE(alerts().empty());
        // The list renewed its own record and had the configuration saved.
        EXPECT_EQ(cloud->saves, 1);
        EXPECT_TRUE(cloud->savedTokens.empty());
        EXPECT_NE(account->objectForKey("token").str(), oldToken);
        EXPECT_FALSE(account->objectForKey("token").str().empty());
        // The repeated listing's reply ends the renewal.
        EXPECT_FALSE(list->isRetry());
        EXPECT_FALSE(list->isBusy());
    }
}

// The list is created bare, without the cloud controller that the other tests put around it.
// Calling view() starts the listing, and the renewed tokens are then read straight from the
// account record, showing that renewal does not depend on the controller.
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

// Two lists in two controllers hold the same account record, and both send their listing with the
// expired token. Whichever refusal comes first starts the refresh and the other waits for its
// outcome, be it success or failure.
TEST_F(ListRefreshTest, ListsOfOneAccountRefusedAtOnceShareOneRefresh) {
    struct Case {
        int service;
        bool refreshTokenWorks;
    } cases[] = {{1, true}, {2, true}, {3, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name + (c.refreshTokenWorks ? "" : ", dead refresh token"));
        emu_->clearRequests();
        auto account = signedIn(c.service);
        // A token the service does not know makes the shared refresh fail, which is the last case.
        if (!c.refreshTokenWorks) account->setObjectForKey(Value("dead"), "rtoken");
        emu_->advanceClock(601);
        auto first = show(c.service, account, "/");
        auto other = controller(account);
        auto second = BLCloudListController::create(c.service, account, "/Photos");
        other->initWithRootViewController(second);
        second->view();
        // Both requests must be under way before any reply is handled; otherwise the second list
        // could simply start with the renewed token and nothing would be shared.
        ASSERT_TRUE(first->isBusy() && second->isBusy());
        settle();
        EXPECT_EQ(refreshRequests(), 1u);
        EXPECT_FALSE(first->isBusy() || second->isBusy());
        if (c.refreshTokenWorks) {
            // Each refused once, then repeated. /Photos, of no known id yet,
            // is found by listing the root above it, unless the root's
            // repeated listing has given its id by the time it is repeated.
            EXPECT_GE(listingRequests(), 4u);
            // Two refusals and two repeats make 4; the extra root listing that may be needed to
            // find /Photos makes 5.
            EXPECT_LE(listingRequests(), 5u);
            EXPECT_EQ(rowNames(*first), kRootRows);
            EXPECT_FALSE(second->folderContents().empty());
            // Either list may be the one that renews, so the saves of both controllers are added
            // up: one refresh, one save.
            EXPECT_EQ(cloud->saves + other->saves, 1);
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
    // Two lists of one account are refused at different times. The reply to late is held back
    // while early goes through its refusal and the failed refresh, so late learns of its own
    // refusal only when the refresh is already over.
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
    // Waits for the alert itself, because late is still busy with its held reply at this point.
    // The time limit keeps a missing alert from hanging the test; the size check after it then
    // fails.
    foundation::RunLoop::main().runUntil([] { return !alerts().empty(); }, 30);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_FALSE(early->isBusy());
    EXPECT_TRUE(late->isBusy());

    emu_->releaseHeld();
    settle();
    // Still one refresh and one alert: the late refusal joins the failure already reported. Two
    // listing requests in all mean that neither list repeated its own.
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(listingRequests(), 2u);
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_FALSE(late->isBusy());
    EXPECT_TRUE(late->folderContents().empty());

    for (auto& a : alerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
    settle();
    // A listing the user asks for is a new attempt and does not inherit the old failure, so the
    // refresh token is tried again and a fresh alert appears.
    late->refresh();
    settle();
    EXPECT_EQ(refreshRequests(), 2u);
    EXPECT_EQ(alerts().size(), 1u);
}

// When a refusal arrives, the record may already hold a newer token than the one the request
// carried. The list then only repeats the listing with that token: no refresh and two listings.
TEST_F(ListRefreshTest, RequestSentBeforeAnotherRenewedTheTokenIsRepeatedWithoutRefresh) {
    auto account = signedIn(1);
    emu_->advanceClock(601);
    // The service issues a valid pair without the account record knowing, as if another holder of
    // the account had renewed it.
    auto renewed = emu_->issueTokens(1);
    auto list = show(1, account, "/");  // sent with the expired token
    // Must come after the list has sent its request and before the reply is handled. Set any
    // earlier, the first request would carry the good token and nothing would be refused.
    account->setObjectForKey(Value(renewed.access), "token");
    settle();
    EXPECT_EQ(refreshRequests(), 0u);
    EXPECT_EQ(listingRequests(), 2u);
    EXPECT_EQ(rowNames(*list), kRootRows);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ListRefreshTest, RefusedTwiceInARowAfterOneRefreshShowsHTTP0) {
    auto account = signedIn(1);
    // The count of 2 covers the first listing and its repeat, so the refusal outlives the one
    // refresh made between them. The second refusal must end in an alert, not in another refresh.
    emu_->injectFault(kBoxRootListing, cloudemu::Fault::Unauthorized, 2);
    auto list = open(1, account, "/");
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(listingRequests(), 2u);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 0");
    EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
    EXPECT_TRUE(list->folderContents().empty());
    // The flag that allows one renewal per failure is cleared by the failing reply too, so a later
    // request can renew again.
    EXPECT_FALSE(list->isRetry());
    EXPECT_FALSE(list->isBusy());
}

// Nothing can be renewed here, so no refresh is sent and the refusal is reported at once. The
// alert's message carries the text of the service's answer, while its title stays "HTTP 0".
TEST_F(ListRefreshTest, RefusedWithoutRefreshTokenShowsHTTP0WithTheBodyAndOffersToSignIn) {
    auto account = signedIn(0);
    account->removeObjectForKey("rtoken");
    emu_->injectFault(kDropboxRootListing, cloudemu::Fault::Unauthorized, 1);
    auto list = open(0, account, "/");
    EXPECT_EQ(refreshRequests(), 0u);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 0");
    EXPECT_NE(shown[0]->message().find("access token"), std::string::npos) << shown[0]->message();
    ASSERT_EQ(shown[0]->buttonTitles(), (std::vector<std::string>{"Cancel", "Sign In"}));
    // Index 1 is "Sign In". The tap is passed to the cloud controller with the service's number,
    // here 0.
    shown[0]->tapButtonAtIndex(1);
    EXPECT_EQ(cloud->signIns, std::vector<long>{0});
    EXPECT_TRUE(list->folderContents().empty());
    // Without a refresh token retry: declines by returning false, which tells the caller that its
    // action will not be run.
    EXPECT_FALSE(objc::send(list, "retry:", Value()).toBool());
}

// Here the refresh itself is refused. The alert takes its status and body from the refresh's
// answer, 400 with invalid_grant, not from the listing's refusal, and the listing is not sent a
// second time.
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
    // Signing in waits for the user's tap; the failure alone must not start it.
    EXPECT_TRUE(cloud->signIns.empty());
    shown[0]->tapButtonAtIndex(1);
    EXPECT_EQ(cloud->signIns, std::vector<long>{1});
    EXPECT_TRUE(alerts().empty());

    // The next failing request may try a refresh again.
    list->refresh();
    settle();
    EXPECT_EQ(refreshRequests(), 2u);
    ASSERT_EQ(alerts().size(), 1u);
    // Cancelling leaves the count of sign-ins at the one from the earlier tap.
    alerts()[0]->tapButtonAtIndex(alerts()[0]->cancelButtonIndex());
    EXPECT_EQ(cloud->signIns.size(), 1u);
}

// The listing is refused but the refresh gets no answer. That says nothing about the refresh
// token, so the alert names the lost connection and offers no "Sign In", and the listing is not
// repeated.
TEST_F(ListRefreshTest, RefreshWithoutAnswerShowsHTTP0WithoutSignIn) {
    auto account = signedIn(1);
    emu_->advanceClock(601);
    emu_->injectFault("/api/oauth2/token", cloudemu::Fault::Hangup);
    auto list = open(1, account, "/");
    EXPECT_EQ(listingRequests(), 1u);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 0");
    EXPECT_EQ(shown[0]->message(), "The network connection was lost.");
    EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
    EXPECT_FALSE(list->isBusy());
}

// A port that was just free: nothing listens there.
int closedPort() {
    // The address is zeroed, so bind gets port 0 and the system picks a free one. getsockname
    // writes the chosen port back into the same struct, and ntohs turns it from network to host
    // byte order after the socket is closed.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Only refused credentials spend a refresh; a request that got no answer
// says what failed and leaves the tokens alone.
TEST_F(ListRefreshTest, OnlyARefusalSpendsARefreshAndALostConnectionSaysWhatFailed) {
    // Each failure is tried on the listing and on the shared-link request, as both can meet a
    // refusal or a lost connection and must treat them alike.
    enum class Failure { HangUp, RefusedConnection, Unauthorized };
    struct Case {
        const char* name;
        Failure failure;
        bool link;  // the shared-link request, else the listing
        std::size_t refreshes;
        const char* message;  // of the "HTTP 0" alert; none: repeated, no alert
    } cases[] = {
        {"hang-up, listing", Failure::HangUp, false, 0, "The network connection was lost."},
        {"refused connection, listing", Failure::RefusedConnection, false, 0, "Could not connect to the server."},
        {"401, listing", Failure::Unauthorized, false, 1, nullptr},
        {"hang-up, link", Failure::HangUp, true, 0, "The network connection was lost."},
        {"refused connection, link", Failure::RefusedConnection, true, 0, "Could not connect to the server."},
        {"401, link", Failure::Unauthorized, true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused-connection case points box.api at a closed port, so every case starts by
        // setting the hosts right again.
        pointServicesAtCloud();
        auto account = signedIn(1);
        const std::string token = account->objectForKey("token").str();
        // The link request's path contains the file's id, hence the wildcard.
        const std::string path = c.link ? "/2.0/files/*" : kBoxRootListing;
        // Kept as a function because the moment differs: a link case arms the failure after the
        // root listing has succeeded, a listing case before the list is opened.
        auto fail = [&] {
            if (c.failure == Failure::HangUp) emu_->injectFault(path, cloudemu::Fault::Hangup);
            if (c.failure == Failure::Unauthorized) emu_->injectFault(path, cloudemu::Fault::Unauthorized, 1);
            if (c.failure == Failure::RefusedConnection) {
                ASSERT_TRUE(
                    bl::setServiceHosts({{"box.api", "http://127.0.0.1:" + std::to_string(closedPort())}}).ok());
            }
        };
        Ref<BLCloudListController> list;
        if (c.link) {
            list = open(1, account, "/");
            ASSERT_EQ(rowNames(*list), kRootRows);
            fail();
            long row = rowOf(*list, "notes.txt");
            // In this list, swiping a row and confirming is what sends the shared-link request, a
            // PUT below /2.0/files/.
            ASSERT_TRUE(list->tableView()->swipeToDelete(uikit::NSIndexPath::create(row, 0).get()));
            ASSERT_TRUE(list->tableView()->confirmDelete());
            settle();
        } else {
            fail();
            list = open(1, account, "/");
        }
        EXPECT_EQ(refreshRequests(), c.refreshes);
        EXPECT_FALSE(list->isBusy());
        EXPECT_FALSE(list->isRetry());
        auto shown = alerts();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0]->title(), "HTTP 0");
            EXPECT_EQ(shown[0]->message(), c.message);
            EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
            // A request without an answer is no evidence against the token, so the record keeps
            // the old one.
            EXPECT_EQ(account->objectForKey("token").str(), token);
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_NE(account->objectForKey("token").str(), token);
            // The method keeps the two kinds of request apart: the link is asked for with PUT, the
            // listing with GET. Together with the path's prefix it must match twice, once for the
            // refusal and once for the repeat.
            const std::string method = c.link ? "PUT" : "GET";
            std::size_t asked = 0;
            for (auto& r : emu_->requests())
                if (r.method == method && r.path.rfind(c.link ? "/2.0/files/" : kBoxRootListing, 0) == 0) ++asked;
            EXPECT_EQ(asked, 2u) << "asked again with the new token";
        }
        for (auto& a : alerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        settle();
    }
    pointServicesAtCloud();
}

// A refresh token holding the characters of a form's syntax reaches the
// service as it is.
TEST_F(ListRefreshTest, TheRefreshBodyIsPercentEncoded) {
    auto account = signedIn(1);
    // Each special character would go wrong if sent raw. The field would end at the "&" and leave
    // "r+t", and decoding would turn its plus into a space, so the service would see "r t".
    const std::string odd = "r+t&k=1 %2F";
    account->setObjectForKey(Value(odd), "rtoken");
    emu_->injectFault(kBoxRootListing, cloudemu::Fault::Unauthorized, 1);
    open(1, account, "/");
    ASSERT_EQ(refreshRequests(), 1u);
    std::vector<std::string> sent;
    for (auto& r : emu_->requests()) {
        // Listing requests are passed over; only the body of a refresh is taken apart.
        if (r.body.find("grant_type=refresh_token") == std::string::npos) continue;
        // Splits the body at each "&". For "a=1&b=2", 7 characters long, the first field ends at 3
        // and the next starts at 4; there find returns npos, min makes it 7, and the start moves
        // to 8, which ends the loop.
        for (std::size_t at = 0; at <= r.body.size();) {
            std::size_t end = std::min(r.body.find('&', at), r.body.size());
            std::string field = r.body.substr(at, end - at);
            // The prefix is 14 characters long, so substr(14) is the value. It has to stand at the
            // field's start, which leaves out grant_type=refresh_token.
            if (field.rfind("refresh_token=", 0) == 0) sent.push_back(foundation::formDecode(field.substr(14)));
            at = end + 1;
        }
    }
    // Comparing the whole vector also demands that the token was sent exactly once.
    EXPECT_EQ(sent, std::vector<std::string>{odd});
}

// The account open in the cloud controller may be another one than the
// list's (one signed in from inside it): the list's renewal goes into its
// own record only.
TEST_F(ListRefreshTest, ARenewalGoesIntoTheListsOwnRecord) {
    // Two separate records of the same service, so a renewal written to the wrong one would still
    // look plausible; only comparing the tokens of both shows where it went.
    auto account = signedIn(1);
    auto shownAccount = signedIn(1);
    const std::string shownToken = shownAccount->objectForKey("token").str();
    const std::string oldToken = account->objectForKey("token").str();
    emu_->injectFault(kBoxRootListing, cloudemu::Fault::Unauthorized, 1);
    auto list = show(1, account, "/");
    // Switched after the list has sent its request and before the refusal is handled, so the
    // controller's open account differs from the list's at the moment of renewal.
    cloud->openAccount = shownAccount;
    settle();
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(rowNames(*list), kRootRows);
    EXPECT_NE(account->objectForKey("token").str(), oldToken);
    EXPECT_EQ(shownAccount->objectForKey("token").str(), shownToken);
    EXPECT_EQ(cloud->saves, 1);
}

// Calls retry: by its selector with an action object, as a caller outside the class would. The
// listing is not repeated by itself here: what runs after the renewal is the action passed in,
// once.
TEST_F(ListRefreshTest, RetryThroughTheRuntimeRunsTheGivenAction) {
    auto account = signedIn(2);
    auto list = open(2, account, "/");
    emu_->clearRequests();
    auto action = objc::make<CountingAction>();
    EXPECT_TRUE(objc::send(list, "retry:", action).toBool());
    // The list counts as busy as soon as the renewal starts, and its refresh button is disabled
    // until it is over.
    EXPECT_TRUE(list->isBusy());
    EXPECT_FALSE(list->refreshItem()->isEnabled());
    settle();
    EXPECT_EQ(refreshRequests(), 1u);
    EXPECT_EQ(action->runs, 1);
    EXPECT_TRUE(list->isRetry());  // set, and no request followed to clear it
    // One renewal per failure: a second one is declined until a reply clears it.
    EXPECT_FALSE(list->retry([] {}));
    // An ordinary listing supplies the reply that clears the flag, after which renewal is open
    // again.
    list->refresh();
    settle();
    EXPECT_FALSE(list->isRetry());
}

}  // namespace
}  // namespace listtest

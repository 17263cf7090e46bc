// The cloud browser as a user meets it: the accounts list, sign-in against
// the emulator, the account's folders, bookmarks and the account sheet.
#include "browser_fixture.h"

#include "automation/automation.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/web/page_layout.h"
#include "uikit/web/ui_web_view.h"
#include "webkit/dom_document.h"

namespace browsertest {
namespace {

// Nothing here asks for a save. The file read back from disk is written while close() takes the
// browser out of the window and drops the fixture's reference to it.
TEST_F(BrowserTest, FirstOpeningShowsFourServicesWithOnlyTheirAddRowsAndClosingWritesTheFile) {
    open();
    auto* list = home();
    ASSERT_NE(list, nullptr);
    auto* table = list->tableView();
    ASSERT_EQ(table->numberOfSections(), 4);
    const char* names[] = {"Dropbox", "Box", "Google Drive", "SkyDrive"};
    for (long s = 0; s < 4; ++s) {
        EXPECT_EQ(table->titleForHeaderInSection(s), names[s]);
        // A section has one row for each account plus the add row at its end, so a service without
        // accounts counts 1. tapAddRow relies on this when it picks row count minus one.
        EXPECT_EQ(table->numberOfRowsInSection(s), 1);
    }
    EXPECT_EQ(list->title(), "Accounts");
    ASSERT_NE(list->navigationItem()->leftBarButtonItem(), nullptr) << "the cancel item outside a popover";
    close();
    auto config = configOnDisk();
    ASSERT_TRUE(config);
    for (long s = 0; s < 4; ++s) {
        // accountsOnDisk gives null when the service's key is absent, so the file must hold an
        // empty array for a service without accounts, not leave the key out.
        auto z = accountsOnDisk(s);
        ASSERT_TRUE(z) << s;
        EXPECT_EQ(z->count(), 0u);
    }
}

struct ServiceCase {
    long service;
    // Null skips the exact comparison. The check that the stored uid is a string still runs for
    // that service.
    const char* uid;  // as stored
};

class SignInPerService : public BrowserTest, public ::testing::WithParamInterface<ServiceCase> {};

// Each run takes one service from the add row to its root list. The file is then read while the
// browser is still open, so signing in has to save by itself, without waiting for close().
TEST_P(SignInPerService, ApprovingAddsTheAccountOpensItsRootAndSavesIt) {
    const ServiceCase c = GetParam();
    open();
    signIn(c.service);
    ASSERT_NE(topList(), nullptr) << "the account's root folder list is shown";
    // stackPaths() passes over controllers that are not folder lists, so this says there is
    // exactly one folder list, whatever else the stack holds.
    EXPECT_EQ(stackPaths(), std::vector<std::string>{"/"});
    EXPECT_EQ(topList()->title(), bl::service[static_cast<std::size_t>(c.service)].name);
    auto accounts = accountsOnDisk(c.service);
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->count(), 1u);
    auto* record = accounts->objectAtIndex(0).as<NSDictionary>();
    EXPECT_EQ(record->objectForKey("uname").str(), "Robin Quill");
    EXPECT_EQ(record->objectForKey("user").str(), "robin.quill@example.test");
    if (c.uid) {
        EXPECT_EQ(record->objectForKey("uid").str(), c.uid);
    }
    EXPECT_TRUE(record->objectForKey("uid").isString());
    EXPECT_FALSE(record->objectForKey("token").str().empty());
    auto config = configOnDisk();
    // These two keys make up the current account: "cz" holds the index of the service and "ci" the
    // account's place in that service's array, here 0 as it is the only one.
    EXPECT_EQ(config->objectForKey("cz").toInt(), c.service);
    EXPECT_EQ(config->objectForKey("ci").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Services, SignInPerService,
                         ::testing::Values(ServiceCase{0, "27182818"}, ServiceCase{1, nullptr}, ServiceCase{2, nullptr},
                                           ServiceCase{3, nullptr}));

// A person taps the Allow drawn on the sign-in page, below the navigation
// bar: the point alone reaches the link.
TEST_F(BrowserTest, TappingTheDrawnAllowSignsIn) {
    open();
    tapAddRow(1);
    ASSERT_NE(page(), nullptr) << "no sign-in page";
    auto* web = automation::shownWebView();
    ASSERT_TRUE(web && web->pageLayout() && web->page()->document());
    // The frame is in the coordinates of the page, which can be larger than the view and scrolled.
    uikit::CGRect r = web->pageLayout()->frameOf(web->page()->document()->getElementById("allow"));
    // Without a laid-out link the midpoint would mean nothing, and the tap would fail for a reason
    // that has nothing to do with hit testing.
    ASSERT_GT(r.size.width, 0);
    const uikit::CGPoint offset = web->scrollView()->contentOffset();
    // Taking off the scroll offset turns the page point into a point of the web view; a null
    // target then converts it to window coordinates. With a link centred at y 500 and the page
    // scrolled by 120, the point in the view is at y 380, and the view's own place in the window
    // is added to that.
    const uikit::CGPoint p = web->convertPointToView({r.midX() - offset.x, r.midY() - offset.y}, nullptr);
    ASSERT_TRUE(automation::tapAt(p).ok());
    settle();
    ASSERT_NE(topList(), nullptr) << "the account's root folder list is shown";
    auto accounts = accountsOnDisk(1);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->count(), 1u);
}

// The account is left and the browser destroyed between the two sign-ins, so whatever survives has
// gone through the file. The second browser has to match the new sign-in to the stored record and
// change only what the sign-in brings.
TEST_F(BrowserTest, SigningInAgainRenewsTheSameRecordAndKeepsBookmarksAndLastFolder) {
    open();
    signIn(0);
    // This plain pointer is used only while the first browser is open. After the reopening the
    // record is fetched again from the new store.
    auto* record = browser->store().account().get();
    ASSERT_NE(record, nullptr);
    std::string firstToken = record->objectForKey("token").str();
    record->setObjectForKey(Value(NSArray::create({Value("/A")})), "history");
    browser->navigateToPathAnimated(Value("/A/B"), false);
    settle();
    ASSERT_TRUE(record->contains("items"));
    // Back to the accounts list, then the same user signs in again.
    browser->saveConfig();
    // The store belongs to the browser, so the account has to be left before close(). The current
    // path handed over here, "/A/B", is the folder the next sign-in opens.
    browser->store().leaveAccount(browser->currentPath());
    close();
    open();
    signIn(0);
    auto accounts = browser->store().accounts(0);
    ASSERT_EQ(accounts->count(), 1u) << "a numeric uid is recognised as the same account";
    auto* renewed = accounts->objectAtIndex(0).as<NSDictionary>();
    EXPECT_NE(renewed->objectForKey("token").str(), firstToken);
    ASSERT_TRUE(renewed->objectForKey("history").as<NSArray>());
    EXPECT_EQ(renewed->objectForKey("history").as<NSArray>()->objectAtIndex(0).str(), "/A");
    // One list is rebuilt for each folder on the way down, so the remembered "/A/B" gives three
    // lists and not just the deepest one.
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A", "/A/B"})) << "the last folder is shown again";
}

// Here the browser stays open with its folder lists in the stack, so the renewal must change the
// live record in place and take away only the sign-in page.
TEST_F(BrowserTest, SigningInAgainFromInsideTheAccountRenewsItAndReturnsToItsFolder) {
    open();
    signIn(1);
    browser->navigateToPathAnimated(Value("/A"), false);
    settle();
    // Holding a reference keeps this object alive, so the later comparison shows whether the store
    // still uses the same record, and the new token can be read through it.
    Ref<NSDictionary> record = browser->store().account();
    std::string oldToken = record->objectForKey("token").str();
    // As the alert of a refused refresh does with its Sign In button.
    browser->signInAgainToService(1);
    settle();
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(automation::approveSignIn(automation::shownWebView()).ok());
    settle();
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"}));
    EXPECT_EQ(browser->topViewController(), browser->stack().back().get());
    EXPECT_EQ(page(), nullptr) << "the sign-in page is gone";
    EXPECT_EQ(browser->store().account(), record) << "the same record, not a new account";
    EXPECT_EQ(browser->store().accounts(1)->count(), 1u);
    EXPECT_NE(record->objectForKey("token").str(), oldToken);
    // Neither close() nor saveConfig() has run since the renewal, so the new token must already
    // have been written by the sign-in itself.
    EXPECT_EQ(accountsOnDisk(1)->objectAtIndex(0).as<NSDictionary>()->objectForKey("token").str(),
              record->objectForKey("token").str());
}

// The services that address folders by id: after a renewal each folder is
// still asked for by its own id, not by the root's.
TEST_F(BrowserTest, SigningInAgainKeepsTheFolderIds) {
    // How each service's listing of its root reads: a list that lost its
    // folder's id would have to list down from there to find it again.
    const std::pair<long, const char*> rootListings[] = {
        {1, "/2.0/folders/0/items"},
        {2, "%22root%22%20in%20parents"},
        {3, "/v5.0/me/skydrive/files"},
    };
    // Service 0 is left out because the test is about folder ids. Each round signs in, visits
    // "/A", leaves, and signs in again with the request log emptied in between.
    for (auto [service, rootListing] : rootListings) {
        SCOPED_TRACE(bl::service[static_cast<std::size_t>(service)].name);
        open();
        signIn(service);
        browser->navigateToPathAnimated(Value("/A"), false);
        settle();
        ASSERT_EQ(topRows(), (std::vector<std::string>{"B", "C"}));
        // "fh" maps a folder's path to the id the service gave it, so the id of "/A" can be looked
        // for in the later requests.
        auto* ids = browser->store().account()->objectForKey("fh").as<NSDictionary>();
        ASSERT_TRUE(ids);
        const std::string idOfA = ids->objectForKey("/A").str();
        ASSERT_FALSE(idOfA.empty());
        leaveAndClose();
        // From here on the log holds only what the second browser sends, which makes both the
        // count and the ban on root listings below meaningful.
        emu_->clearRequests();
        open();
        signIn(service);
        ASSERT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"}));
        EXPECT_EQ(topRows(), (std::vector<std::string>{"B", "C"})) << "the subfolder's own rows";
        std::size_t byItsId = 0;
        for (auto& r : emu_->requests()) {
            // The search is in the request's target, not just its path, because a service may
            // carry the folder id in the query, as the root listing of service 2 does.
            if (r.target.find(idOfA) != std::string::npos) ++byItsId;
            EXPECT_EQ(r.target.find(rootListing), std::string::npos)
                << "the root listed again to find the subfolder: " << r.target;
        }
        // One request is enough although the stack has two lists: the "/" list below the top one
        // must not load here, which the check in the loop also demands.
        EXPECT_EQ(byItsId, 1u) << "the subfolder is asked for once, by its id";
        // Leaving the account makes the next round's browser open on the accounts list, which
        // tapAddRow needs to find its row.
        leaveAndClose();
    }
}

// The Sign In of a refused refresh, taken by another person: a new account
// with lists of its own; the old account's lists are not reused for it.
TEST_F(BrowserTest, AnotherUserSigningInFromInsideAnAccountGetsAnAccountAndListsOfItsOwn) {
    open();
    signIn(1);
    browser->navigateToPathAnimated(Value("/A"), false);
    settle();
    Ref<NSDictionary> first = browser->store().account();
    const std::string firstToken = first->objectForKey("token").str();
    // These references keep the old lists alive after they leave the stack. Otherwise a new list
    // could be allocated at the address of a destroyed one and the search below would report it as
    // reused.
    std::vector<Ref<uikit::UIViewController>> firstLists = browser->stack();
    browser->signInAgainToService(1);
    settle();
    ASSERT_NE(page(), nullptr);
    // This link on the emulator's page completes the sign-in as a different user, so no approval
    // follows it.
    ASSERT_TRUE(automation::tapLink(automation::shownWebView(), "Use another account").ok());
    settle();
    ASSERT_EQ(browser->store().accounts(1)->count(), 2u);
    Ref<NSDictionary> second = browser->store().account();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->objectForKey("uname").str(), "Sam Ward");
    EXPECT_EQ(stackPaths(), std::vector<std::string>{"/"});
    // Each controller left in the stack must be a folder list tied to the second account, and none
    // may be an object from the earlier stack, even though both accounts have a folder with the
    // path "/".
    for (auto& vc : browser->stack()) {
        auto* list = dynamic_cast<bl::BLCloudListController*>(vc.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->account(), second);
        EXPECT_EQ(std::find(firstLists.begin(), firstLists.end(), vc), firstLists.end()) << "a list of the old account";
    }
    EXPECT_EQ(topRows(), (std::vector<std::string>{"A", "notes.txt"}));
    // The first record must come through untouched: a sign-in started from inside it may not write
    // the other person's token into it.
    EXPECT_EQ(first->objectForKey("token").str(), firstToken);
    EXPECT_NE(second->objectForKey("token").str(), firstToken);
}

// Dropbox gives no refresh token: once its access token is refused, signing
// in again is offered, and it keeps the bookmarks and the last folder.
TEST_F(BrowserTest, ARefusedTokenWithoutRefreshTokenOffersToSignIn) {
    open();
    signIn(0);
    Ref<NSDictionary> record = browser->store().account();
    // The rest of the test depends on this: with a refresh token in the record, a refusal could be
    // answered without asking the user.
    ASSERT_FALSE(record->contains("rtoken"));
    record->setObjectForKey(Value(NSArray::create({Value("/A")})), "history");
    browser->navigateToPathAnimated(Value("/A"), false);
    settle();
    const std::string oldToken = record->objectForKey("token").str();
    // The fixture starts the emulator with expiring Dropbox tokens, so moving the emulator's clock
    // makes the stored token stale. The refresh after it is the request that gets refused.
    emu_->advanceClock(3601);
    topList()->refresh();
    settle();
    auto alerts = uikit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "HTTP 0");
    ASSERT_EQ(alerts[0]->buttonTitles(), (std::vector<std::string>{"Cancel", "Sign In"}));
    // Index 1 is "Sign In" in the titles just checked; index 0 would cancel and no page would
    // appear.
    alerts[0]->tapButtonAtIndex(1);
    settle();
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(automation::approveSignIn(automation::shownWebView()).ok());
    settle();
    EXPECT_EQ(browser->store().account(), record);
    EXPECT_NE(record->objectForKey("token").str(), oldToken);
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"}));
    ASSERT_TRUE(record->objectForKey("history").as<NSArray>());
    EXPECT_EQ(record->objectForKey("history").as<NSArray>()->objectAtIndex(0).str(), "/A");
}

// The client secret, the code and the refresh token go to the token
// address only: a redirect from there is not followed.
TEST_F(BrowserTest, TokenRequestsFollowNoRedirect) {
    // Both ways a client talks to a token address are covered: the exchange of a code during
    // sign-in and the renewal of an access token with a refresh token.
    struct Case {
        const char* name;
        long service;
        const char* tokenRole;  // where the service's token address lies
        bool refresh;           // else the code exchange of a sign-in
    } cases[] = {
        {"code exchange", 0, "dropbox.api", false},
        {"refresh", 1, "box.web", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer elsewhere;
        // Status 307 tells a client to repeat the same method and body at the new address, so a
        // followed redirect would deliver the secrets to the first server. That server comes first
        // because its address goes into this one.
        RecordingServer token(elsewhere.baseURL() + "/stolen");
        open();
        if (c.refresh) {
            signIn(c.service);
            ASSERT_NE(topList(), nullptr);
            // The token address is switched only after the sign-in, which needs a working code
            // exchange to get the refresh token used here.
            ASSERT_TRUE(bl::setServiceHosts({{c.tokenRole, token.baseURL()}}).ok());
            // A single refused listing makes the client try its refresh token, and that request
            // then meets the redirecting server.
            emu_->injectFault("/2.0/folders/0/items", cloudemu::Fault::Unauthorized, 1);
            topList()->refresh();
        } else {
            // In this case the switch has to come before the approval, since approving is what
            // sends the code to the token address.
            ASSERT_TRUE(bl::setServiceHosts({{c.tokenRole, token.baseURL()}}).ok());
            tapAddRow(c.service);
            ASSERT_NE(page(), nullptr);
            ASSERT_TRUE(automation::approveSignIn(automation::shownWebView()).ok());
        }
        settle();
        EXPECT_EQ(token.received().size(), 1u);
        // The message is evaluated only when the check fails, so the index is never applied to an
        // empty list.
        EXPECT_TRUE(elsewhere.received().empty()) << elsewhere.received()[0];
        auto alerts = uikit::UIAlertView::shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "HTTP 307");
        // An alert left on screen would be counted again in the next round, which expects exactly
        // one.
        for (auto& a : alerts) a->dismissWithClickedButtonIndexAnimated(-1, false);
        // Both local servers stop at the end of this round, so the services are pointed back at
        // the emulator before anything else can send to them.
        pointServicesAtCloud();
        // Only a round that signed in has an account to leave; after a failed code exchange there
        // may be none.
        if (browser->store().account()) browser->store().leaveAccount("/");
        close();
    }
}

TEST_F(BrowserTest, ADeniedSignInClosesThePageWithoutARequest) {
    open();
    tapAddRow(1);
    ASSERT_NE(page(), nullptr);
    ASSERT_TRUE(automation::denySignIn(automation::shownWebView()).ok());
    settle();
    EXPECT_NE(home(), nullptr);
    // The run loop has been emptied by settle(), so a code exchange that had been queued would
    // already be in the log.
    EXPECT_TRUE(requestsTo("token").empty());
}

TEST_F(BrowserTest, ARedirectWithoutThisPagesStateIsNotExchanged) {
    open();
    tapAddRow(2);
    auto* signInPage = page();
    ASSERT_NE(signInPage, nullptr);
    // A redirect that carries no state reads as an empty one, so an empty state on the page would
    // make the second forgery below match.
    ASSERT_FALSE(signInPage->state().empty());
    std::string redirect = bl::service[2].redirectURI;
    // One forgery has the page's state with a character added, the other has no state at all. Both
    // use the right redirect address, so the state alone decides.
    for (const std::string& forged :
         {redirect + "/?code=stolen&state=" + signInPage->state() + "x", redirect + "/?code=stolen"}) {
        // The request is handed straight to the delegate method, with no load in the web view.
        // False means the page may not load it.
        auto req = foundation::NSURLRequest::requestWithURL(Value(forged));
        EXPECT_FALSE(signInPage->webViewShouldStartLoadWithRequestNavigationType(Value(), Value(req), 0)) << forged;
    }
    settle();
    EXPECT_TRUE(requestsTo("token").empty()) << "no code exchange for a forged redirect";
    EXPECT_NE(home(), nullptr);
}

TEST_F(BrowserTest, EachSignInPageAsksWithAFreshState) {
    auto a = bl::BLCloudWebController::createWithService(1);
    auto b = bl::BLCloudWebController::createWithService(1);
    EXPECT_GE(a->state().size(), 32u);
    EXPECT_NE(a->state(), b->state());
    // The first request can be read without showing the page, and it has to carry this page's own
    // state for the later comparison to work.
    std::string address = a->firstRequest()->urlString();
    EXPECT_NE(address.find("&state=" + a->state()), std::string::npos);
    EXPECT_NE(address.find("response_type=code&redirect_uri="), std::string::npos);
    EXPECT_NE(address.find("&locale=en"), std::string::npos);
}

TEST(RedirectCatch, OnlyTheExactRedirectAddressCarriesACode) {
    struct Case {
        const char* address;
        const char* redirect;
        bool isRedirect;
        // Null means that no code is found, which is told apart from a code by hasCode and not by
        // an empty string.
        const char* code;  // null: none
        const char* state;
    };
    // The redirect address matches on scheme, host, port and path, with the host's case and an
    // explicit default port making no difference. A longer host, another port or an extra path
    // does not match. Of two codes the last wins, "a=b=c" is cut to "a", and a code without "="
    // counts as none. The code stays percent-encoded, "a%2Fb", while the state is decoded, "s%2F1"
    // to "s/1".
    const Case cases[] = {
        {"http://localhost/?code=abc&state=s1", "http://localhost", true, "abc", "s1"},
        {"http://localhost?code=abc", "http://localhost", true, "abc", ""},
        {"http://LOCALHOST:80/?code=abc", "http://localhost", true, "abc", ""},
        {"http://localhost.example/?code=abc&state=s1", "http://localhost", false, nullptr, ""},
        {"http://localhost:8080/?code=abc", "http://localhost", false, nullptr, ""},
        {"https://localhost/?code=abc", "http://localhost", false, nullptr, ""},
        {"http://localhost/evil?code=abc", "http://localhost", false, nullptr, ""},
        {"https://login.test/oauth20_desktop.srfx?code=abc", "https://login.test/oauth20_desktop.srf", false, nullptr,
         ""},
        {"https://login.test/oauth20_desktop.srf?code=abc", "https://login.test/oauth20_desktop.srf", true, "abc", ""},
        {"http://localhost/?code=a=b=c", "http://localhost", true, "a", ""},
        {"http://localhost/?code=first&code=second", "http://localhost", true, "second", ""},
        {"http://localhost/?code&state=s", "http://localhost", true, nullptr, "s"},
        {"http://localhost/?error=access_denied&state=s%2F1", "http://localhost", true, nullptr, "s/1"},
        {"http://localhost/?code=a%2Fb", "http://localhost", true, "a%2Fb", ""},
    };
    for (const Case& c : cases) {
        bl::RedirectParameters r = bl::readRedirect(c.address, c.redirect);
        EXPECT_EQ(r.isRedirect, c.isRedirect) << c.address;
        EXPECT_EQ(r.hasCode, c.code != nullptr) << c.address;
        if (c.code) {
            EXPECT_EQ(r.code, c.code) << c.address;
        }
        // The state is compared only for a real redirect. The row with localhost.example has a
        // state in its address but an empty one in the table, so the value is left open there.
        if (c.isRedirect) {
            EXPECT_EQ(r.state, c.state) << c.address;
        }
    }
}

TEST_F(BrowserTest, AServiceWithoutClientStringsSaysSoAndSendsNothing) {
    std::array<bl::BLCloudClient, bl::kServiceCount> clients;
    // setClients takes the strings of all the services at once, so the others are filled with the
    // emulator's and only the one under test is emptied.
    for (int s = 0; s < bl::kServiceCount; ++s) clients[s] = {emu_->client(s).id, emu_->client(s).secret};
    clients[3] = {};
    bl::setClients(clients);
    open();
    tapAddRow(3);
    EXPECT_NE(home(), nullptr) << "no sign-in page";
    auto alerts = uikit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0]->message().find("SkyDrive"), std::string::npos);
    EXPECT_TRUE(emu_->requests().empty());
    // The client strings are not part of the browser or the fixture object, so they are put back
    // here for the tests that follow.
    useEmulatorClients();
}

TEST_F(BrowserTest, NavigationReusesTheFolderListsWhosePathsMatch) {
    open();
    signIn(1);
    browser->navigateToPathAnimated(Value("/A/C"), false);
    settle();
    std::vector<uikit::UIViewController*> before;
    // The addresses identify the list objects: equal paths alone would not show whether a list was
    // kept or made anew.
    for (auto& vc : browser->stack()) before.push_back(vc.get());
    ASSERT_EQ(before.size(), 3u);
    // From "/A/C" to "/A/B" the paths agree on "/" and "/A", so those two lists stay and only the
    // third is replaced.
    browser->navigateToPathAnimated(Value("/A/B"), false);
    settle();
    ASSERT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A", "/A/B"}));
    EXPECT_EQ(browser->stack()[0].get(), before[0]);
    EXPECT_EQ(browser->stack()[1].get(), before[1]);
    EXPECT_NE(browser->stack()[2].get(), before[2]);
    // The "." and the empty components are dropped, which leaves "/A". The stack is then cut back
    // to the list already there instead of getting a new one.
    browser->navigateToPathAnimated(Value("/./A//"), false);
    settle();
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"}));
    EXPECT_EQ(browser->stack()[1].get(), before[1]);
}

TEST_F(BrowserTest, BookmarksGoFirstOnceEachAndClearEmptiesThem) {
    open();
    signIn(1);
    // The panel is opened first so that its table is on screen and has to follow each change of
    // the bookmarks with row updates.
    browser->presentHistory(Value());
    settle();
    ASSERT_TRUE(browser->isHistoryShown());
    auto* table = browser->historyTable();
    ASSERT_NE(table, nullptr);
    browser->addCurrentPathToHistory();  // "/"
    browser->navigateToPathAnimated(Value("/A"), false);
    browser->addCurrentPathToHistory();
    browser->navigateToPathAnimated(Value("/A/C"), false);
    browser->addCurrentPathToHistory();
    auto history = [&] {
        std::vector<std::string> out;
        for (auto& v : browser->store().history()->items()) out.push_back(v.str());
        return out;
    };
    EXPECT_EQ(history(), (std::vector<std::string>{"/A/C", "/A", "/"}));
    browser->navigateToPathAnimated(Value("/"), false);
    browser->addCurrentPathToHistory();
    // "/" was last, at index 2, and moves to index 0. The other two keep their order and the count
    // stays at 3.
    EXPECT_EQ(history(), (std::vector<std::string>{"/", "/A/C", "/A"}));
    browser->addCurrentPathToHistory();  // already first: unchanged
    EXPECT_EQ(history(), (std::vector<std::string>{"/", "/A/C", "/A"}));
    ASSERT_FALSE(table->rowChanges().empty());
    // The last recorded change is still the move to row 0: adding the path that is already first
    // must not record another one.
    EXPECT_EQ(table->rowChanges().back().kind, "move");
    EXPECT_EQ(table->rowChanges().back().row, 0);
    EXPECT_TRUE(table->inconsistencies().empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    browser->clearHistory();
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(table->inconsistencies().empty());
    // This compares addresses: after clearing, the record and the store must still share one
    // array, or later bookmarks would miss the record that is saved.
    EXPECT_EQ(browser->store().account()->objectForKey("history").as<NSArray>(), browser->store().history().get());
}

TEST_F(BrowserTest, ChoosingABookmarkOpensItAndClosesThePanel) {
    open();
    signIn(1);
    browser->store().account()->setObjectForKey(Value(NSArray::create({Value("/A/B")})), "history");
    // The store keeps its own reference to the bookmarks, so setting the array in the record is
    // not enough; both are given the same one.
    browser->store().setHistory(browser->store().account()->objectForKey("history").ref<NSArray>());
    browser->presentHistory(Value());
    settle();
    auto* table = browser->historyTable();
    auto first = uikit::NSIndexPath::create(0, 0);
    table->userSelectRow(first.get());
    settle();
    EXPECT_FALSE(browser->isHistoryShown());
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A", "/A/B"}));
}

// The path is split at its last slash. "/A/B" gives "B" and "/A", while "/A" gives "A" and "/"
// since the parent is never shown empty. The root has no last component and stands for both texts.
TEST(HistoryRows, TitleIsTheLastComponentAndSubtitleTheRest) {
    const std::pair<const char*, std::pair<std::string, std::string>> cases[] = {
        {"/", {"/", "/"}},
        {"/A", {"A", "/"}},
        {"/A/B", {"B", "/A"}},
        {"/Photos/Trips 2024", {"Trips 2024", "/Photos"}},
    };
    for (auto& [path, texts] : cases) EXPECT_EQ(bl::historyRowTexts(path), texts) << path;
}

TEST_F(BrowserTest, TheHistoryPanelSlidesOverTheLowerHalfAndATapOnTheDarkAreaClosesIt) {
    open();
    signIn(1);
    browser->presentHistory(Value());
    settle();
    uikit::UIView* container = browser->transitionView()->superview();
    double h = container->bounds().size.height;
    // The reference keeps the panel alive once it is taken off the screen, so its missing
    // superview can be checked at the end.
    Ref<uikit::UIView> panel(browser->historyTable()->superview());
    // The panel covers the lower half: in a container 480 high it starts at y 240 and is 240 high.
    EXPECT_DOUBLE_EQ(panel->frame().origin.y, h - h / 2);
    EXPECT_DOUBLE_EQ(panel->frame().size.height, h / 2);
    // A point near the top of the window lies above the panel, on the darkened part.
    ASSERT_TRUE(automation::tapAt({10, 40}).ok());
    settle();
    EXPECT_FALSE(browser->isHistoryShown());
    EXPECT_EQ(panel->superview(), nullptr);
}

TEST_F(BrowserTest, TheAccountSheetCancelsLeavesOrSignsOut) {
    open();
    signIn(1);
    browser->navigateToPathAnimated(Value("/A"), false);
    settle();
    // The path is read while the account is open and used again after it is signed out, when the
    // store no longer has that account to ask about.
    std::string cache = *browser->store().cacheRoot();
    writeFile(*foundation::Device::realPath(cache + "/%A/kept.txt"), "x");

    auto showSheet = [&] {
        browser->showInfo(Value());
        auto sheets = uikit::UIActionSheet::shownSheets();
        // A fatal assertion returns without a value, which this lambda cannot do, so a wrong count
        // is only recorded and the caller's assertion stops the test on null.
        EXPECT_EQ(sheets.size(), 1u);
        return sheets.empty() ? nullptr : sheets[0];
    };
    auto sheet = showSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Robin Quill <robin.quill@example.test>");
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"Sign Out", "Back", "Cancel"}));
    ASSERT_TRUE(automation::tapSheetButton("Cancel").ok());
    settle();
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"}));

    ASSERT_TRUE(showSheet());
    ASSERT_TRUE(automation::tapSheetButton("Back").ok());
    settle();
    EXPECT_NE(home(), nullptr);
    auto config = configOnDisk();
    // With the current account gone from the file, the next browser starts on the accounts list.
    // The account's own record keeps its last folder under "path".
    EXPECT_FALSE(config->contains("cz"));
    EXPECT_FALSE(config->contains("ci"));
    EXPECT_EQ(accountsOnDisk(1)->objectAtIndex(0).as<NSDictionary>()->objectForKey("path").str(), "/A");
    close();

    open();
    ASSERT_NE(home(), nullptr) << "after leaving, the browser opens on the accounts list";
    auto first = uikit::NSIndexPath::create(0, 1);
    home()->tableView()->userSelectRow(first.get());
    settle();
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"})) << "the account opens on its last folder";

    ASSERT_TRUE(showSheet());
    ASSERT_TRUE(automation::tapSheetButton("Sign Out").ok());
    settle();
    EXPECT_NE(home(), nullptr);
    EXPECT_EQ(home()->tableView()->numberOfRowsInSection(1), 1);
    // Signing out deletes the whole cache directory, including the file put there at the start,
    // whereas Cancel and Back are followed by a normal reopening of the account.
    EXPECT_FALSE(std::filesystem::exists(*foundation::Device::realPath(cache)));
    EXPECT_EQ(accountsOnDisk(1)->count(), 0u);
}

// The two removals happen at different times: the cache goes with the confirmation, while the file
// on disk keeps the record until the browser closes and saves.
TEST_F(BrowserTest, SwipingAnAccountAwayRemovesItsCacheAtOnceAndItsRecordAtTheNextSave) {
    open();
    signIn(1);
    std::string cache = *browser->store().cacheRoot();
    writeFile(*foundation::Device::realPath(cache + "/%/f.txt"), "x");
    // Leaving first makes the next browser open on the accounts list, where the row to swipe is.
    browser->store().leaveAccount("/");
    close();
    open();
    auto* table = home()->tableView();
    auto row = uikit::NSIndexPath::create(0, 1);
    ASSERT_TRUE(table->swipeToDelete(row.get()));
    ASSERT_TRUE(table->confirmDelete());
    settle();
    EXPECT_FALSE(std::filesystem::exists(*foundation::Device::realPath(cache)));
    // The one row left is the add row; the account's row is gone from the table although the file
    // still lists it.
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
    EXPECT_EQ(accountsOnDisk(1)->count(), 1u) << "not written yet";
    // Section 0 has no accounts, so its add row is also its first row, count 1 minus 1.
    auto addRow = uikit::NSIndexPath::create(1 - 1, 0);
    EXPECT_FALSE(home()->tableViewCanEditRowAtIndexPath(Value(table), Value(addRow))) << "add rows cannot be swiped";
    close();
    EXPECT_EQ(accountsOnDisk(1)->count(), 0u);
}

TEST_F(BrowserTest, ALongPressOnTheBackButtonReturnsToTheAccountsRoot) {
    open();
    signIn(1);
    browser->navigateToPathAnimated(Value("/A/B"), false);
    settle();
    ASSERT_TRUE(automation::longPressBack().ok());
    settle();
    // The two deeper lists are popped at once, but the account stays open: its root list is on
    // top, not the accounts list.
    EXPECT_EQ(stackPaths(), std::vector<std::string>{"/"});
}

TEST_F(BrowserTest, InAPopoverNoCancelItemIsMade) {
    uikit::Screen::configure(uikit::UIUserInterfaceIdiomPad);
    // The window made in SetUp has the phone's bounds, so a new one is made after the switch to
    // the pad. TearDown switches back.
    window = uikit::UIWindow::create(uikit::Screen::bounds());
    auto host = uikit::UIViewController::create();
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    // open() is not used because it would make the browser the window's root. Here it has to be
    // inside the popover before its view is first asked for.
    browser = objc::make<BLCloudController>();
    auto popover = uikit::UIPopoverController::create(browser);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated({{10, 10}, {10, 10}}, host->view(), 15,
                                                                          false);
    settle();
    browser->view();
    settle();
    EXPECT_TRUE(browser->dismissItem().isNil());
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(home()->navigationItem()->leftBarButtonItem(), nullptr);
    popover->dismissPopoverAnimated(false);
}

}  // namespace
}  // namespace browsertest

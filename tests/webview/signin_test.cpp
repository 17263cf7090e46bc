// The emulator's authorization page, approved and denied through the web
// view, ending at the redirect URI that the delegate catches.
#include <fstream>
#include <memory>
#include <sstream>

#include "cloudemu/emulator.h"
#include "foundation/url.h"
#include "automation/script.h"
#include "automation/web_verbs.h"
#include "support/served_tree.h"
#include "uikit/views/ui_window.h"
#include "uikit/web/page_layout.h"
#include "web_fixture.h"
#include "webkit/dom_document.h"

namespace webtest {
namespace {

using Strings = std::vector<std::string>;

// Splits what follows the first question mark at each "&" and decodes the values but not the
// names, so "state=s%201" gives "s 1". An address without a query gives an empty map, and of
// repeated names the last one wins.
std::map<std::string, std::string> queryOf(const std::string& url) {
    std::map<std::string, std::string> out;
    auto q = url.find('?');
    if (q == std::string::npos) return out;
    std::istringstream in(url.substr(q + 1));
    for (std::string part; std::getline(in, part, '&');) {
        // Without an equals sign the position is npos, so substr takes the whole part as the name
        // and the value is empty.
        auto eq = part.find('=');
        out[part.substr(0, eq)] = eq == std::string::npos ? "" : foundation::formDecode(part.substr(eq + 1));
    }
    return out;
}

// Adds an emulator to the page server of the base class. It is started once and shared by the
// tests of the suite, while each test gets its own view and delegate.
class SignInTest : public WebViewTest {
protected:
    static void SetUpTestSuite() {
        // This static method hides the one in the base class, so that one must be called here;
        // without it there is no page server for SetUp to check.
        WebViewTest::SetUpTestSuite();
        served_ = std::make_unique<testsupport::ServedTree>("brimlet-web");
        std::ofstream(served_->tree() + "/notes.txt") << "hello\n";
        // The outcome is stored rather than checked here, so that SetUp can fail each test with
        // the reason.
        started_ = served_->start();
        emu_ = served_->emulator();
    }
    static void TearDownTestSuite() {
        // emu_ is a borrowed pointer obtained from served_, so it is cleared before its source is
        // destroyed.
        emu_ = nullptr;
        served_.reset();
        WebViewTest::TearDownTestSuite();
    }
    void SetUp() override {
        WebViewTest::SetUp();
        // Checked first because the next line already uses the emulator.
        ASSERT_TRUE(started_) << started_.error().message();
        redirect_ = emu_->redirectURI(cloudemu::Box);
        // As a sign-in page does: the redirect URI is caught, never loaded.
        delegate->refuse = [this](const std::string& url) { return url.rfind(redirect_, 0) == 0; };
    }
    // The state holds an encoded space, so a test that reads back "s 1" shows that it survived the
    // whole trip through the page and the redirect.
    std::string authorizeURL() const {
        return emu_->baseURL() + "/api/oauth2/authorize?client_id=" + emu_->client(cloudemu::Box).id +
               "&response_type=code&redirect_uri=" + redirect_ + "&state=s%201";
    }
    // Afterwards the events are empty, but asked still holds the request for the page itself.
    // Tests therefore count back from the end of asked.
    void showSignInPage() {
        web->loadRequest(get(authorizeURL()));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(web->page());
        ASSERT_EQ(web->page()->title(), "Box sign-in") << web->page()->body();
        delegate->events.clear();
    }
    // The address the delegate refused: the redirect with the decision.
    std::string caught() const {
        // The expectation only records a failure and carries on, so the next line still has to
        // avoid back() on an empty list.
        EXPECT_FALSE(delegate->asked.empty());
        return delegate->asked.empty() ? "" : delegate->asked.back().url;
    }

    static inline std::unique_ptr<testsupport::ServedTree> served_;
    // Holds a failure from the beginning, so a start that never took place is reported as one.
    static inline foundation::Result<void> started_ = foundation::Failure{"the cloud emulator was not started"};
    static inline cloudemu::Emulator* emu_ = nullptr;
    std::string redirect_;
};

TEST_F(SignInTest, ApprovedPageRedirectsWithAWorkingCodeAndTheState) {
    showSignInPage();
    ASSERT_TRUE(automation::approveSignIn(web.get())) << pageText();
    ASSERT_TRUE(settle());
    std::string url = caught();
    ASSERT_EQ(url.rfind(redirect_, 0), 0u) << url;
    auto q = queryOf(url);
    EXPECT_EQ(q["state"], "s 1");
    // Absence is tested with count because indexing the map with a name would insert it.
    EXPECT_EQ(q.count("error"), 0u);
    ASSERT_FALSE(q["code"].empty()) << url;
    // Caught, not loaded: the sign-in page stays and nothing failed.
    EXPECT_EQ(web->page()->title(), "Box sign-in");
    // The decision starts a load, and the refused redirect ends it without a finish or a failure.
    EXPECT_EQ(delegate->events, Strings{"start"});
    // One decision asks the delegate twice: first for the link on the page, then for the redirect.
    // The entry before the last is therefore the click.
    EXPECT_EQ(delegate->asked[delegate->asked.size() - 2].type, uikit::UIWebViewNavigationTypeLinkClicked);

    // The code is one the service accepts.
    auto exchange = foundation::NSMutableURLRequest::requestWithURL(Value(emu_->baseURL() + "/api/oauth2/token"));
    // OAuth requires the redirect URI sent with the code to equal the one used when the code was
    // requested.
    exchange->setHTTPMethod("POST");
    exchange->setHTTPBodyBytes("client_id=" + emu_->client(cloudemu::Box).id +
                               "&client_secret=" + emu_->client(cloudemu::Box).secret +
                               "&grant_type=authorization_code&redirect_uri=" + redirect_ + "&code=" + q["code"]);
    long status = 0;
    std::string body;
    // The callback writes to locals by reference, so the loop must run until it is idle before
    // they are read or go out of scope.
    foundation::NSURLConnection::sendAsynchronousRequest(
        exchange,
        [&](const Ref<foundation::NSHTTPURLResponse>& r, const Ref<foundation::NSData>& d, const Ref<NSError>&) {
            status = foundation::statusOf(r);
            body = d ? d->bytes() : "";
        });
    ASSERT_TRUE(settle());
    EXPECT_EQ(status, 200) << body;
    EXPECT_NE(body.find("\"access_token\""), std::string::npos) << body;
}

TEST_F(SignInTest, DeniedPageRedirectsWithTheErrorAndTheState) {
    showSignInPage();
    ASSERT_TRUE(automation::denySignIn(web.get()));
    ASSERT_TRUE(settle());
    std::string url = caught();
    ASSERT_EQ(url.rfind(redirect_, 0), 0u) << url;
    auto q = queryOf(url);
    EXPECT_EQ(q["error"], "access_denied");
    EXPECT_EQ(q["state"], "s 1");
    EXPECT_EQ(q.count("code"), 0u);
    EXPECT_EQ(delegate->events, Strings{"start"});
}

TEST_F(SignInTest, DecisionButtonsOfAFormAreFoundByTheirText) {
    struct Case {
        bool approve;
        std::string body;
    };
    // The page has several forms, and the body must hold just the pair of the activated button.
    // The label "Allow access" shows that a longer text containing the word is accepted.
    for (const Case& c : {Case{true, "decision=allow"}, Case{false, "decision=Deny"}}) {
        SCOPED_TRACE(c.body);
        web->loadRequest(get(server_->url("/form")));
        ASSERT_TRUE(settle());
        // Loading the form page was itself asked about, so it is cleared to leave only the
        // submission.
        delegate->asked.clear();
        auto r = c.approve ? automation::approveSignIn(web.get()) : automation::denySignIn(web.get());
        ASSERT_TRUE(r) << foundation::errorText(r);
        ASSERT_TRUE(settle());
        ASSERT_EQ(delegate->asked.size(), 1u);
        EXPECT_EQ(delegate->asked[0].method, "POST");
        EXPECT_EQ(delegate->asked[0].body, c.body);
    }
    web->loadRequest(get(server_->url("/page")));
    ASSERT_TRUE(settle());
    auto r = automation::approveSignIn(web.get());
    // The message quotes the page's title as read, with the two spaces in its source reduced to
    // one.
    EXPECT_EQ(foundation::errorText(r), "no \"Allow\" button on the page \"Landing page\"");
}

// The script verbs act on the web view shown in the key window.
TEST_F(SignInTest, ScriptApprovesThePageOnScreen) {
    auto window = uikit::UIWindow::create({{0, 0}, {320, 480}});
    window->addSubview(web);
    window->makeKeyAndVisible();
    // Not settled here, because the script's own first "wait" has to do that.
    web->loadRequest(get(authorizeURL()));
    automation::Script script;
    std::ostringstream out, err;
    int rc = script.runText(
        "wait\nprint page\nexpect \"Allow Deny\"\nexpect \"Box sign-in\"\n"
        "tap link \"Deny\"\nwait\napprove\nwait\n",
        out, err);
    EXPECT_EQ(rc, 0) << err.str();
    EXPECT_NE(out.str().find("Page: Box sign-in\nURL: " + authorizeURL()), std::string::npos) << out.str();
    ASSERT_GE(delegate->asked.size(), 2u);
    // Five requests are expected: the page, the Deny link, its redirect, the Allow link and its
    // redirect. Third from the end is thus the redirect of the denial. Both decisions fit in one
    // script because a refused redirect leaves the sign-in page in place.
    EXPECT_EQ(queryOf(delegate->asked[delegate->asked.size() - 3].url)["error"], "access_denied");
    EXPECT_FALSE(queryOf(caught())["code"].empty());
    window->removeFromSuperview();
    web->removeFromSuperview();
}

// A person signs in by tapping the Allow drawn on the page, as the serve
// page's clicks do: the point is all the script is told.
TEST_F(SignInTest, TapAtTheDrawnAllowSignsIn) {
    auto window = uikit::UIWindow::create({{0, 0}, {320, 480}});
    window->addSubview(web);
    window->makeKeyAndVisible();
    showSignInPage();
    ASSERT_TRUE(web->pageLayout());
    // Both taps use one loaded page, since the delegate refuses the redirect and the page stays.
    // Each round reads the newest address with caught.
    for (const char* id : {"allow", "deny"}) {
        SCOPED_TRACE(id);
        uikit::CGRect r = web->pageLayout()->frameOf(web->page()->document()->getElementById(id));
        // A width above zero shows that the element was really laid out and can be tapped.
        ASSERT_GT(r.size.width, 0);
        automation::Script script;
        std::ostringstream out, err;
        // The script gets whole numbers, so a centre at 103.5 is sent as 103.
        std::string tap = "tap at " + std::to_string(long(r.midX())) + " " + std::to_string(long(r.midY())) + "\n";
        ASSERT_EQ(script.runText(tap + "wait\n", out, err), 0) << err.str();
        auto q = queryOf(caught());
        if (std::string(id) == "allow") EXPECT_FALSE(q["code"].empty()) << caught();
        else EXPECT_EQ(q["error"], "access_denied") << caught();
        EXPECT_EQ(q["state"], "s 1");
    }
    web->removeFromSuperview();
    window->removeFromSuperview();
}

}  // namespace
}  // namespace webtest

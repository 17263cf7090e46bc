/*
 * Drives a web view against a local test server and checks what its delegate is asked, which
 * start, finish and failure events it is told, and which page is showing afterwards. A load is
 * only begun by the call that requests it; settle then runs the loop until it is over, so checks
 * on the outcome come after settle. The recording delegate keeps the questions in asked and the
 * notices in events, and its refuse hook can turn a URL down. Tests with several cases either make
 * a new view and delegate for each one or clear the records, so that one case doesn't show up in
 * the next.
 */
#include "web_fixture.h"

namespace webtest {
namespace {

using Strings = std::vector<std::string>;
using objc::CGPoint;
using objc::CGRect;
using objc::CGSize;

TEST_F(WebViewTest, DelegateIsAskedForTheLoadAndEveryRedirectHopThenThePageShows) {
    web->loadRequest(get(server_->url("/hop/3")));
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(delegate->events.empty()) << "start is told from the run loop, not inside loadRequest:";
    ASSERT_TRUE(settle());
    // Each hop redirects to the next lower number and hop 0 to the page, so one load asks five
    // times.
    EXPECT_EQ(delegate->askedURLs(), (Strings{server_->url("/hop/3"), server_->url("/hop/2"), server_->url("/hop/1"),
                                              server_->url("/hop/0"), server_->url("/page")}));
    for (const auto& a : delegate->asked) EXPECT_EQ(a.type, uikit::UIWebViewNavigationTypeOther) << a.url;
    // The whole redirect chain is a single load to the delegate: one start and one finish, however
    // many hops it took.
    EXPECT_EQ(delegate->events, (Strings{"start", "finish"}));
    EXPECT_FALSE(web->isLoading());
    ASSERT_TRUE(web->page());
    EXPECT_EQ(web->page()->title(), "Landing page");
    // The request is the one that ended the chain, not the one passed to loadRequest:.
    EXPECT_EQ(web->request()->urlString(), server_->url("/page"));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Landing page");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("alert(1)"), "");
}

// Refusing hop k: hops before it were requested, the refused one never is,
// and nothing is reported after the start.
TEST_F(WebViewTest, RefusedHopStopsThereWithNothingLoadedAndNoFailure) {
    struct Case {
        std::string refused;
        Strings requested;
    };
    // With "/hop/1" refused, the delegate is asked about hops 3, 2 and 1, but the server sees only
    // the first two.
    const Case cases[] = {
        {"/hop/3", {}},
        {"/hop/1", {"GET /hop/3", "GET /hop/2"}},
        {"/page", {"GET /hop/3", "GET /hop/2", "GET /hop/1", "GET /hop/0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        // All cases share the server, so its hits have to be emptied for the comparison below.
        server_->clearHits();
        auto d = objc::make<RecordingDelegate>();
        auto view = UIWebView::create({{0, 0}, {320, 480}});
        view->setDelegate(Value(d));
        std::string refused = server_->url(c.refused);
        // The lambda refers to the local string, so it must not be called after this pass of the
        // loop.
        d->refuse = [&](const std::string& url) { return url == refused; };
        view->loadRequest(get(server_->url("/hop/3")));
        ASSERT_TRUE(settle());
        EXPECT_EQ(d->asked.back().url, refused);
        EXPECT_EQ(server_->hits(), c.requested);
        // The delegate is asked about the first request before the start is told, so refusing that
        // one leaves no event at all. Refusing a later hop leaves the start alone, with neither a
        // finish nor a failure.
        EXPECT_EQ(d->events, c.requested.empty() ? Strings{} : Strings{"start"});
        EXPECT_FALSE(view->isLoading());
        EXPECT_FALSE(view->page());
    }
}

TEST_F(WebViewTest, FollowingALinkResolvesItAgainstThePageAndAsksAsLinkClicked) {
    web->loadRequest(get(server_->url("/page")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(pageText(), "Welcome\nRead the introduction notes or leave.\n");
    // A link is looked up by its text. The result is an error whose text is empty on success, and
    // a failed look-up starts no load.
    EXPECT_EQ(foundation::errorText(web->followLink("no such link")), "no link \"no such link\" on the page");

    // Only the events are cleared. The questions keep piling up, so the one about the link is at
    // index 1.
    delegate->events.clear();
    EXPECT_EQ(foundation::errorText(web->followLink("introduction notes")), "");
    ASSERT_TRUE(settle());
    ASSERT_EQ(delegate->asked.size(), 2u);
    // The relative address is resolved against the page's own URL, and the fragment stays in what
    // the delegate is asked about.
    EXPECT_EQ(delegate->asked[1].url, server_->url("/docs/intro.html?x=1#top"));
    EXPECT_EQ(delegate->asked[1].type, uikit::UIWebViewNavigationTypeLinkClicked);
    EXPECT_EQ(delegate->events, (Strings{"start", "finish"}));
    EXPECT_EQ(web->page()->title(), "Intro");
    EXPECT_EQ(pageText(), "x=1\n");
    EXPECT_TRUE(web->canGoBack());

    // A refused link leaves the page as it was.
    delegate->refuse = [](const std::string&) { return true; };
    // Going back is put to the delegate like any other load. The refusal must also leave the
    // history position alone, or the second goBack below would have nowhere to go.
    web->goBack();
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->asked.back().type, uikit::UIWebViewNavigationTypeBackForward);
    EXPECT_EQ(web->page()->title(), "Intro");
    // An empty hook lets loads through again.
    delegate->refuse = nullptr;
    web->goBack();
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->page()->title(), "Landing page");
}

TEST_F(WebViewTest, SubmittingFormsSendsTheFieldsAsAQueryOrAFormBody) {
    web->loadRequest(get(server_->url("/form")));
    ASSERT_TRUE(settle());
    struct Case {
        std::string button;
        std::string method;
        std::string askedURL;  // without the server's address
        std::string askedBody;
        std::string echoed;  // what the server saw, in the text of the echo page
    };
    // The fields are form-encoded: a space becomes +, an ampersand %26 and a line break %0D%0A.
    // Only the pressed button adds its own pair, so "Search" sends go=Search and "other" sends
    // other=Lucky. A GET carries the fields in the URL, a POST in the body.
    const Case cases[] = {
        {"Search", "GET", "/echo?q=a+b%26c&lang=en&safe=on&go=Search", "",
         "GET\ngo=Search;lang=en;q=a b&c;safe=on;\ntype=\n"},
        {"other", "GET", "/echo?q=a+b%26c&lang=en&safe=on&other=Lucky", "",
         "GET\nlang=en;other=Lucky;q=a b&c;safe=on;\ntype=\n"},
        {"Save it", "POST", "/echo", "user=r%26q&size=m&note=two%0D%0Alines&act=save",
         "POST\nact=save;note=two lines;size=m;user=r&q;\ntype=application/x-www-form-urlencoded\n"
         "user=r%26q&size=m&note=two%0D%0Alines&act=save\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Returns from the echo page to the form. In the first pass there is no earlier page, so
        // the view simply stays on the form.
        web->goBack();
        ASSERT_TRUE(settle());
        ASSERT_EQ(web->page()->title(), "Forms");
        // Cleared only after going back, since that is asked about too.
        delegate->asked.clear();
        ASSERT_EQ(foundation::errorText(web->submitForm(c.button)), "");
        ASSERT_TRUE(settle());
        ASSERT_EQ(delegate->asked.size(), 1u);
        EXPECT_EQ(delegate->asked[0].type, uikit::UIWebViewNavigationTypeFormSubmitted);
        EXPECT_EQ(delegate->asked[0].method, c.method);
        EXPECT_EQ(delegate->asked[0].url, server_->url(c.askedURL));
        EXPECT_EQ(delegate->asked[0].body, c.askedBody);
        EXPECT_EQ(web->page()->title(), "Echo");
        EXPECT_EQ(pageText(), c.echoed);
    }
}

TEST_F(WebViewTest, PostAnsweredWithSeeOtherIsFetchedWithGet) {
    // The HTML comes from a string, so its base URL is what lets the form's action resolve to the
    // test server.
    web->loadHTMLStringBaseURL(
        "<form method=post action=/post-then-see><input name=a value=1>"
        "<input type=submit value=Send></form>",
        Value(server_->url("/")));
    ASSERT_TRUE(settle());
    ASSERT_EQ(foundation::errorText(web->submitForm("Send")), "");
    ASSERT_TRUE(settle());
    // The three are the HTML string itself, the POST and the redirect that follows it. The first
    // one never reaches the server.
    ASSERT_EQ(delegate->asked.size(), 3u);
    EXPECT_EQ(delegate->asked[2].url, server_->url("/echo?after=post"));
    EXPECT_EQ(delegate->asked[2].method, "GET");
    // The redirected request drops the form body along with the POST method, and the echo page
    // shows no content type either.
    EXPECT_EQ(delegate->asked[2].body, "");
    EXPECT_EQ(server_->hits(), (Strings{"POST /post-then-see", "GET /echo"}));
    EXPECT_EQ(pageText(), "GET\nafter=post;\ntype=\n");
}

TEST_F(WebViewTest, StartFinishAndFailureAreToldForEachKindOfOutcome) {
    struct Case {
        std::string url;
        Strings events;
        std::string text;
    };
    // An HTTP error status still counts as a finished load because there is a page to show. A load
    // fails only when no response can be had at all.
    const Case cases[] = {
        {server_->url("/missing"), {"start", "finish"}, "gone\n"},     // an error page still shows
        {server_->url("/plain"), {"start", "finish"}, "just <text>"},  // text stays text
        {"http://127.0.0.1:1/", {"start", "fail -1004"}, ""},          // nobody listens
        {"gopher://127.0.0.1/", {"start", "fail -1002"}, ""},          // not a scheme we load
        {"file:///var/mobile/no-such-file.html", {"start", "fail -1100"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto d = objc::make<RecordingDelegate>();
        auto view = UIWebView::create({{0, 0}, {320, 480}});
        view->setDelegate(Value(d));
        view->loadRequest(get(c.url));
        ASSERT_TRUE(settle());
        EXPECT_EQ(d->events, c.events);
        EXPECT_FALSE(view->isLoading());
        // A view whose first load failed has no page, which is compared as empty text.
        EXPECT_EQ(view->page() ? view->page()->text() : "", c.text);
    }
}

TEST_F(WebViewTest, StoppingOrReplacingALoadFailsItAsCancelled) {
    web->loadRequest(get(server_->url("/page")));
    web->stopLoading();  // before it was told as started: nothing to report
    ASSERT_TRUE(settle());
    EXPECT_TRUE(delegate->events.empty());

    web->loadRequest(get(server_->url("/hop/3")));
    // A single turn of the loop is enough for the start to be told but leaves the load unfinished;
    // settle would run it to its end.
    foundation::RunLoop::main().runOnce();  // the start is told
    ASSERT_EQ(delegate->events, Strings{"start"});
    web->loadRequest(get(server_->url("/docs/intro.html?x=2")));
    ASSERT_TRUE(settle());
    // The replaced load is told as failed before the new one is told as started, so each start has
    // its own ending.
    EXPECT_EQ(delegate->events, (Strings{"start", "fail -999", "start", "finish"}));
    EXPECT_EQ(pageText(), "x=2\n");
}

TEST_F(WebViewTest, DelegateThatGoesAwayIsNotCalledAndTheLoadGoesOn) {
    web->loadRequest(get(server_->url("/hop/1")));
    // The view holds its delegate weakly, so this destroys it while the load is still pending.
    delegate = nullptr;  // the only strong reference
    ASSERT_TRUE(settle());
    EXPECT_TRUE(web->delegate().isNil());
    ASSERT_TRUE(web->page());
    // With nobody left to ask, the redirects are followed without a question.
    EXPECT_EQ(web->page()->title(), "Landing page");
}

TEST_F(WebViewTest, RuntimeSeesTheViewAndItsScrollView) {
    Value view = objc::sendClass("UIWebView", "alloc");
    // The value is replaced by what the initialiser returns, as usual after alloc, since that may
    // be another object.
    view = objc::send(view, "initWithFrame:", CGRect{{0, 0}, {200, 100}});
    objc::send(view, "setDelegate:", Value(delegate));
    objc::send(view, "setScalesPageToFit:", true);
    EXPECT_TRUE(objc::send(view, "scalesPageToFit").toBool());
    objc::send(view, "loadRequest:", Value(get(server_->url("/page"))));
    EXPECT_TRUE(objc::send(view, "isLoading").toBool());
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (Strings{"start", "finish"}));
    Value scroll = objc::send(view, "scrollView");
    CGSize size = objc::send(scroll, "contentSize").size();
    // The content is as wide as the view and at least as high, even when the page is shorter.
    EXPECT_EQ(size.width, 200);
    EXPECT_GE(size.height, 100);
    objc::send(scroll, "setContentOffset:", CGPoint{0, 30});
    EXPECT_EQ(objc::send(scroll, "contentOffset").point().y, 30);
    // Turning the device: the content follows the new width, its text
    // wrapping into no more lines than before.
    objc::send(view, "setFrame:", CGRect{{0, 0}, {60, 40}});
    CGSize narrow = objc::send(scroll, "contentSize").size();
    EXPECT_EQ(narrow.width, 60);
    // The same text needs more height at a width of 60 than at 200.
    EXPECT_GT(narrow.height, size.height);
    objc::send(view, "setFrame:", CGRect{{0, 0}, {200, 100}});
    // Going back to the first width must give exactly the first height, so nothing of the narrow
    // layout may linger.
    EXPECT_EQ(objc::send(scroll, "contentSize").size().height, size.height);
    EXPECT_EQ(objc::send(view, "request").as<NSURLRequest>()->urlString(), server_->url("/page"));
}

}  // namespace
}  // namespace webtest

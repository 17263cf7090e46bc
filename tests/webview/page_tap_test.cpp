// A tap on the drawn page acts on what is drawn there: a link is followed,
// a submit button submits its form, anything else does nothing.
#include <string>

#include "automation/automation.h"
#include "foundation/collections.h"
#include "uikit/gestures/ui_touch.h"
#include "uikit/views/ui_window.h"
#include "uikit/web/page_layout.h"
#include "web_fixture.h"

namespace webtest {
namespace {

using uikit::CGPoint;
using uikit::PageBox;

// Shows the web view in a key window of its own size, with both at origin 0,0. View and window
// coordinates are therefore the same, and a box frame needs only the scroll offset taken off to
// become a tap point.
class PageTapTest : public WebViewTest {
protected:
    void SetUp() override {
        WebViewTest::SetUp();
        window = uikit::UIWindow::create({{0, 0}, {320, 480}});
        window->addSubview(web);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        web->removeFromSuperview();
        window->removeFromSuperview();
        WebViewTest::TearDown();
    }
    // Uses the server's root as the base address, so relative links and form actions in the HTML
    // lead to the local server.
    void show(const std::string& html) {
        web->loadHTMLStringBaseURL(html, Value(server_->url("/")));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(web->pageLayout());
        // Loading the page has itself asked the delegate. Dropping that entry lets a test count
        // only what its taps caused.
        delegate->asked.clear();
    }
    // Where the element with that id is drawn, in the window.
    CGPoint centreOf(const std::string& id) const {
        // A block and its text can be separate boxes of one element, so text boxes are skipped
        // here and looked up by textOf instead.
        for (const auto& b : web->pageLayout()->boxes())
            if (b.element && b.element->attribute("id") == id && b.kind != PageBox::Kind::Text) {
                // Frames are in page coordinates: a box centred at y 900 on a page scrolled by 600
                // is tapped at y 300.
                CGPoint offset = web->scrollView()->contentOffset();
                return {b.frame.midX() - offset.x, b.frame.midY() - offset.y};
            }
        ADD_FAILURE() << "no box for " << id;
        return {};
    }
    // The middle of the first line of a block's text, in the window.
    CGPoint textOf(const std::string& id) const {
        // Aims 6 across and 8 down from the top left corner of the text, which in "intro" falls on
        // the link that opens the paragraph. The scroll offset is not taken off, so the page must
        // be unscrolled.
        for (const auto& b : web->pageLayout()->boxes())
            if (b.element && b.element->attribute("id") == id && b.kind == PageBox::Kind::Text)
                return {b.frame.minX() + 6, b.frame.minY() + 8};
        ADD_FAILURE() << "no text for " << id;
        return {};
    }

    Ref<uikit::UIWindow> window;
};

const char* kPage =
    "<h1>Choices</h1><p id=intro><a id=docs href=docs/intro.html?x=7>Read first</a> then decide.</p>"
    "<p><a href=/echo?from=pic><img id=pic width=40 height=30></a></p>"
    "<form action=/echo method=post><input name=user value=ann>"
    "<button id=allow name=decision value=allow>Allow</button>"
    "<input id=deny type=submit name=decision value=Deny>"
    "<input id=plain type=button value=Nothing></form>";

TEST_F(PageTapTest, TapsFollowLinksAndSubmitForms) {
    struct Case {
        std::string what;
        bool onText;  // tap the text of the block, not a box
        std::string url;
        std::string method;
        std::string body;
        long type;
    };
    // The expected body is the user field followed by the tapped button's own pair. A button
    // element sends its value, "allow", while the submit input sends the value that is also its
    // label, "Deny".
    const Case cases[] = {
        {"intro", true, server_->url("/docs/intro.html?x=7"), "GET", "", uikit::UIWebViewNavigationTypeLinkClicked},
        {"pic", false, server_->url("/echo?from=pic"), "GET", "", uikit::UIWebViewNavigationTypeLinkClicked},
        {"allow", false, server_->url("/echo"), "POST", "user=ann&decision=allow",
         uikit::UIWebViewNavigationTypeFormSubmitted},
        {"deny", false, server_->url("/echo"), "POST", "user=ann&decision=Deny",
         uikit::UIWebViewNavigationTypeFormSubmitted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each tap leads away from the page, so every case starts by loading it again.
        show(kPage);
        CGPoint p = c.onText ? textOf(c.what) : centreOf(c.what);
        ASSERT_TRUE(automation::tapAt(p)) << p.x << " " << p.y;
        ASSERT_TRUE(settle());
        ASSERT_EQ(delegate->asked.size(), 1u);
        EXPECT_EQ(delegate->asked[0].url, c.url);
        EXPECT_EQ(delegate->asked[0].method, c.method);
        EXPECT_EQ(delegate->asked[0].body, c.body);
        EXPECT_EQ(delegate->asked[0].type, c.type);
    }
}

TEST_F(PageTapTest, TapsBesideLinksAndOnPlainButtonsDoNothing) {
    show(kPage);
    const PageBox* intro = nullptr;
    // There is no break, so the last box of the paragraph is the one kept.
    for (const auto& b : web->pageLayout()->boxes())
        if (b.element && b.element->attribute("id") == "intro") intro = &b;
    ASSERT_TRUE(intro);
    // The paragraph's plain words, the page's margin, a button of no form's.
    for (CGPoint p :
         {CGPoint{intro->frame.maxX() - 4, intro->frame.midY()}, CGPoint{3, 3}, centreOf("plain"), CGPoint{160, 470}}) {
        SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y));
        // The tap must be delivered even where nothing reacts. Only the empty delegate record
        // afterwards shows that it had no effect.
        ASSERT_TRUE(automation::tapAt(p));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(delegate->asked.empty());
    }
    EXPECT_EQ(web->page()->url(), server_->url("/"));
}

TEST_F(PageTapTest, TapOnAScrolledPageHitsWhatIsDrawnThere) {
    std::string html;
    // Forty paragraphs push the form below the 480 high view, so its button can be reached only by
    // scrolling.
    for (int i = 0; i < 40; ++i) html += "<p>Filler " + std::to_string(i) + "</p>";
    show(html + "<form action=/echo method=post><button id=go name=n value=v>Go</button></form>");
    // The furthest offset is the content height less the view height, so a content height of 1200
    // would give 720. Requiring more than 300 makes sure that page and window positions really
    // differ.
    const double end = web->scrollView()->contentSize().height - 480;
    ASSERT_GT(end, 300);
    web->scrollView()->setContentOffset({0, end});
    ASSERT_TRUE(automation::tapAt(centreOf("go")));
    ASSERT_TRUE(settle());
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0].body, "n=v");
}

// As on the device, a touch acts only when it ends on the control it began on.
TEST_F(PageTapTest, ATouchThatMovesOffItsControlDoesNothing) {
    // One load serves all the cases because the first two must not navigate. The case that does
    // submit has to stay last.
    show(kPage);
    auto touchAt = [&](CGPoint p) {
        return Value(foundation::NSArray::create({Value(objc::make<uikit::UITouch>(web.get(), p))}));
    };
    struct Case {
        const char* began;
        const char* ended;
        std::size_t asked;
    };
    // The first pair has two submit buttons of one form, so ending on some submit button is not
    // enough. The last pair begins and ends on the same button, which proves that touches sent
    // this way do work.
    for (const Case& c : {Case{"allow", "deny", 0}, Case{"pic", "allow", 0}, Case{"deny", "deny", 1}}) {
        SCOPED_TRACE(std::string(c.began) + " to " + c.ended);
        delegate->asked.clear();
        // The two messages go straight to the view because tapAt takes a single point and cannot
        // end a touch elsewhere.
        objc::send(web, "touchesBegan:withEvent:", touchAt(centreOf(c.began)), Value());
        objc::send(web, "touchesEnded:withEvent:", touchAt(centreOf(c.ended)), Value());
        ASSERT_TRUE(settle());
        EXPECT_EQ(delegate->asked.size(), c.asked);
    }
}

}  // namespace
}  // namespace webtest

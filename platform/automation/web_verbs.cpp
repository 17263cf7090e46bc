/*
 * Carries out script verbs on the first web view among the visible views: choosing Allow or Deny,
 * following a link, submitting a form or printing the page. Each verb looks the view up when it
 * runs and passes it on even when null; the functions that receive it turn null into a failure or
 * a printed line, so the verbs need no check of their own.
 */
#include "automation/web_verbs.h"

#include <ostream>

#include "automation/script.h"
#include "automation/verb_args.h"
#include "uikit/web/ui_web_view.h"
#include "webkit/page.h"

namespace automation {

using namespace uikit;
using foundation::Failure;
using foundation::Result;

namespace {

// A submit button wins over a link, which is tried only when no button matches, so a page may
// offer the decision as either. The result of activating the match is passed back as it is.
Result<void> decide(UIWebView* webView, const char* word) {
    if (!webView) return Failure{"no web page on screen"};
    auto page = webView->page();
    if (!page) return Failure{"the web view shows no page yet"};
    if (auto button = page->findSubmit(word)) return webView->activate(*button);
    if (auto link = page->findLink(word)) return webView->activate(*link);
    return Failure{std::string("no \"") + word + "\" button on the page \"" + page->title() + "\""};
}

}  // namespace

// The first match is returned, so which of several web views is used depends on the order of
// visibleViews(). The pointer carries no reference; the verbs use it within the same call and do
// not keep it.
UIWebView* shownWebView() {
    for (UIView* v : visibleViews())
        if (auto* w = dynamic_cast<UIWebView*>(v)) return w;
    return nullptr;
}

Result<void> approveSignIn(UIWebView* webView) { return decide(webView, "Allow"); }
Result<void> denySignIn(UIWebView* webView) { return decide(webView, "Deny"); }

Result<void> tapLink(UIWebView* webView, const std::string& text) {
    if (!webView) return Failure{"no web page on screen"};
    return webView->followLink(text);
}

Result<void> submitForm(UIWebView* webView, const std::string& buttonText) {
    if (!webView) return Failure{"no web page on screen"};
    return webView->submitForm(buttonText);
}

std::string pageDescription(const UIWebView* webView) {
    if (!webView) return "no web page on screen\n";
    auto page = webView->page();
    if (!page) return webView->isLoading() ? "loading\n" : "no page\n";
    // The page's text may end without a newline, so one is added where needed and whatever is
    // printed next starts on its own line.
    std::string out = "Page: " + page->title() + "\nURL: " + page->url() + "\n" + page->text();
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

void registerWebVerbs() {
    using Args = std::vector<Token>;
    using Ctx = Script::Context;
    Script::registerVerb("approve",
                         [](const Args& a, Ctx&) -> Result<void> {
                             if (!a.empty()) return Failure{"approve takes no value"};
                             return approveSignIn(shownWebView());
                         },
                         {{}, "submits the sign-in page shown, allowing access"});
    Script::registerVerb("deny",
                         [](const Args& a, Ctx&) -> Result<void> {
                             if (!a.empty()) return Failure{"deny takes no value"};
                             return denySignIn(shownWebView());
                         },
                         {{}, "submits the sign-in page shown, denying access"});
    Script::registerVerb("tap link",
                         [](const Args& a, Ctx&) -> Result<void> {
                             if (a.empty()) return Failure{"missing link text"};
                             // Words are joined by single spaces, so `tap link Sign in` and `tap
                             // link "Sign in"` look for the same text.
                             return tapLink(shownWebView(), joined(a));
                         },
                         {"\"TEXT\"", "follows the link of the page with that text"});
    Script::registerVerb("submit",
                         [](const Args& a, Ctx&) -> Result<void> {
                             if (a.empty()) return Failure{"missing button text"};
                             return submitForm(shownWebView(), joined(a));
                         },
                         {"\"TEXT\"", "submits the page's form with the button of that text"});
    Script::registerVerb("print page",
                         [](const Args&, Ctx& c) -> Result<void> {
                             // The context keeps exactly the text that is written out. With no web
                             // view or no page this is a line saying so, and the verb still
                             // succeeds.
                             c.lastPrint = pageDescription(shownWebView());
                             c.out << c.lastPrint;
                             return {};
                         },
                         {{}, "prints the title, address and text of the page shown", false});
}

}  // namespace automation

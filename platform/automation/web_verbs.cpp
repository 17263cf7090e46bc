#include "automation/web_verbs.h"

#include <ostream>

#include "automation/script.h"
#include "uikit/web/ui_web_view.h"
#include "webkit/page.h"

namespace automation {

using namespace uikit;

namespace {

Result fromError(const std::string& error) { return error.empty() ? Result{} : Result::fail(error); }

Result decide(UIWebView* webView, const char* word) {
    if (!webView) return Result::fail("no web page on screen");
    auto page = webView->page();
    if (!page) return Result::fail("the web view shows no page yet");
    if (auto button = page->findSubmit(word)) return fromError(webView->activate(*button));
    if (auto link = page->findLink(word)) return fromError(webView->activate(*link));
    return Result::fail(std::string("no \"") + word + "\" button on the page \"" + page->title() + "\"");
}

std::string joined(const std::vector<Token>& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) out += (i ? " " : "") + args[i].text;
    return out;
}

}  // namespace

UIWebView* shownWebView() {
    for (UIView* v : visibleViews())
        if (auto* w = dynamic_cast<UIWebView*>(v)) return w;
    return nullptr;
}

Result approveSignIn(UIWebView* webView) { return decide(webView, "Allow"); }
Result denySignIn(UIWebView* webView) { return decide(webView, "Deny"); }

Result tapLink(UIWebView* webView, const std::string& text) {
    if (!webView) return Result::fail("no web page on screen");
    return fromError(webView->followLink(text));
}

Result submitForm(UIWebView* webView, const std::string& buttonText) {
    if (!webView) return Result::fail("no web page on screen");
    return fromError(webView->submitForm(buttonText));
}

std::string pageDescription(const UIWebView* webView) {
    if (!webView) return "no web page on screen\n";
    auto page = webView->page();
    if (!page) return webView->isLoading() ? "loading\n" : "no page\n";
    std::string out = "Page: " + page->title() + "\nURL: " + page->url() + "\n" + page->text();
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

void registerWebVerbs() {
    using Args = std::vector<Token>;
    using Ctx = Script::Context;
    Script::registerVerb("approve", [](const Args& a, Ctx&) -> std::string {
        if (!a.empty()) return "approve takes no value";
        return approveSignIn(shownWebView()).error;
    }, {{}, "submits the sign-in page shown, allowing access"});
    Script::registerVerb("deny", [](const Args& a, Ctx&) -> std::string {
        if (!a.empty()) return "deny takes no value";
        return denySignIn(shownWebView()).error;
    }, {{}, "submits the sign-in page shown, denying access"});
    Script::registerVerb("tap link", [](const Args& a, Ctx&) -> std::string {
        if (a.empty()) return "missing link text";
        return tapLink(shownWebView(), joined(a)).error;
    }, {"\"TEXT\"", "follows the link of the page with that text"});
    Script::registerVerb("submit", [](const Args& a, Ctx&) -> std::string {
        if (a.empty()) return "missing button text";
        return submitForm(shownWebView(), joined(a)).error;
    }, {"\"TEXT\"", "submits the page's form with the button of that text"});
    Script::registerVerb("print page", [](const Args&, Ctx& c) {
        c.lastPrint = pageDescription(shownWebView());
        c.out << c.lastPrint;
        return std::string();
    }, {{}, "prints the title, address and text of the page shown", false});
}

}  // namespace automation

#pragma once
// A view that shows web pages, navigating the way a browser does: before
// every navigation (a load, each redirect hop, a followed link, a submitted
// form, going back, a reload) its delegate is asked
// `webView:shouldStartLoadWithRequest:navigationType:`; a NO stops there,
// with nothing loaded and nothing reported. A load that goes ahead is told
// as `webViewDidStartLoad:`, then `webViewDidFinishLoad:` or
// `webView:didFailLoadWithError:`, each by message send on the main run
// loop, never inside the call that started the load.
//
// Redirects are followed by the view itself, one hop at a time (type
// Other), so the delegate sees each of them. An HTTP error status still
// shows its page and finishes; only a failed transfer fails. Stopping a
// load that has been told as started, or replacing it with a new one,
// fails it with the cancellation error.
//
// Pages come through the HTTP client, from a `file:` URL (a device path),
// or from data given to the view. The page is parsed, laid out to the
// view's width and drawn scrolled by the scroll view's offset; a tap on a
// link follows it and a tap on a submit button submits its form, as do the
// automation layer's verbs.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/http/url_connection.h"
#include "foundation/result.h"
#include "uikit/web/ui_scroll_view.h"

namespace webkit {
class DOMElement;
class WebPage;
struct PageControl;
}

namespace uikit {

class PageLayout;

enum UIWebViewNavigationType : long {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

// Content handed to the view instead of being fetched.
struct WebViewContent {
    std::string body;
    std::string mimeType;
    bool given = false;
};

class UIWebView : public UIView {
public:
    // Pages larger than this are shown cut at this size.
    static constexpr std::size_t kMaxPageBytes = 8u << 20;

    UIWebView();
    ~UIWebView() override;
    static Ref<UIWebView> create(CGRect frame = {});
    void initWithFrame(CGRect frame) override;
    void setFrame(CGRect frame) override;
    void setBounds(CGRect bounds) override;

    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }

    void loadRequest(const Ref<foundation::NSURLRequest>& request);
    void loadHTMLStringBaseURL(const std::string& html, const Value& baseURL);
    void loadDataMIMETypeTextEncodingNameBaseURL(const Ref<foundation::NSData>& data, const std::string& mimeType,
                                                 const std::string& encoding, const Value& baseURL);
    void stopLoading();
    void reload();
    bool canGoBack() const { return historyIndex_ > 0; }
    bool canGoForward() const { return historyIndex_ + 1 < history_.size(); }
    void goBack();
    void goForward();

    // The request of the page shown or being loaded (after redirects).
    Ref<foundation::NSURLRequest> request() const { return request_; }
    bool isLoading() const { return loading_; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool s) { scalesPageToFit_ = s; }
    Ref<UIScrollView> scrollView() const { return scrollView_; }
    // No script engine: answers the page's title, text or address for the
    // usual expressions, "" for anything else.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script) const;

    // --- acting on the page as its user ---
    // The page last loaded, or none.
    Ref<webkit::WebPage> page() const;
    // Follows the link with that text (or id); succeeds when the navigation
    // was offered (the delegate may still refuse it).
    foundation::Result<void> followLink(std::string_view text);
    // Submits the form of the button with that text, value, id or name.
    foundation::Result<void> submitForm(std::string_view buttonText);
    // Activates a link or submit button found on the page.
    foundation::Result<void> activate(const webkit::PageControl& control);

    // Where the link or submit button with that text is drawn, in the
    // view's own coordinates (the scroll offset taken off).
    foundation::Result<CGRect> frameOfControl(std::string_view text) const;

    // The layout of the page shown, or none.
    const PageLayout* pageLayout() const { return layout_.get(); }

    void drawRect(CGRect rect) override;
    Value hitTestWithEvent(CGPoint p, const Value& event) override;
    void touchesBeganWithEvent(const Value& touches, const Value& event) override;
    void touchesMovedWithEvent(const Value&, const Value&) override {}
    void touchesEndedWithEvent(const Value& touches, const Value& event) override;
    void touchesCancelledWithEvent(const Value& touches, const Value& event) override;

    std::string treeLabel() const override;

private:
    using Content = WebViewContent;
    bool navigate(const Ref<foundation::NSURLRequest>& request, long type, Content content = {}, int historyStep = 0);
    bool shouldStart(const Ref<foundation::NSURLRequest>& request, long type);
    void begin(const Ref<foundation::NSURLRequest>& request, Content content, int historyStep);
    void startTransfer(std::uint64_t generation);
    void loadFile(std::uint64_t generation);
    Ref<foundation::NSURLRequest> followRedirect(std::uint64_t generation, const Ref<foundation::NSURLRequest>& next);
    void finish(std::uint64_t generation, std::string body, const std::string& mimeType);
    void fail(std::uint64_t generation, const Ref<foundation::NSError>& error);
    void cancelCurrent(bool report);
    void tell(const char* selector, const Value& argument = Value());
    void updateContentSize();
    // The link or submit button under a touch, in page coordinates.
    const webkit::DOMElement* elementUnder(const Value& touches) const;

    objc::WeakRef<objc::Object> delegate_;
    Ref<foundation::NSURLRequest> request_;
    Ref<foundation::NSURLConnection> connection_;
    Ref<foundation::NSHTTPURLResponse> response_;
    std::string received_;
    Content content_;
    int historyStep_ = 0;
    Ref<webkit::WebPage> page_;
    std::unique_ptr<PageLayout> layout_;
    const webkit::DOMElement* touched_ = nullptr;  // only compared, never followed
    Ref<UIScrollView> scrollView_;
    std::vector<Ref<foundation::NSURLRequest>> history_;
    std::size_t historyIndex_ = 0;
    std::uint64_t generation_ = 0;
    bool loading_ = false;
    bool startTold_ = false;
    bool scalesPageToFit_ = false;
};

void registerWebViewClasses();

}  // namespace uikit

/*
 * Runs a web view's navigation from request to drawn page. A load, link, form, reload or history
 * step goes through navigate, which asks the delegate, and then begin, which records the request
 * and posts the start to the main run loop. startTransfer picks the source by content or scheme,
 * and the outcome arrives in finish or fail. A generation number ties queued blocks and connection
 * callbacks to their load: starting, stopping or replacing a load raises it, and work holding an
 * older number drops out. finish installs the new page, and updateContentSize lays it out for
 * drawing, hit testing and control lookup.
 */
#include "uikit/web/ui_web_view.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "foundation/type_identifiers.h"
#include "foundation/url.h"
#include "objc/class_builder.h"
#include "objc/runtime.h"
#include "uikit/gestures/ui_touch.h"
#include "uikit/graphics/cg_context.h"
#include "uikit/web/page_drawing.h"
#include "uikit/web/page_layout.h"
#include "webkit/page.h"
#include "webkit/page_url.h"

namespace uikit {

using foundation::NSData;
using foundation::NSError;
using foundation::NSHTTPURLResponse;
using foundation::NSMutableURLRequest;
using foundation::NSURLConnection;
using foundation::NSURLRequest;

namespace {

// The error code loadFile reports for a path that does not map, is not a regular file or cannot be
// opened.
constexpr long kFileDoesNotExist = -1100;

Ref<NSURLRequest> requestFor(const std::string& url) { return NSMutableURLRequest::requestWithURL(Value(url)); }

// Goes from the extension to a type identifier and from that to its MIME type. The result is empty
// when the path has no extension or the identifier has no MIME type.
std::string mimeTypeOfPath(const std::string& path) {
    std::string ext = foundation::pathExtension(path);
    if (ext.empty()) return {};
    std::string uti = foundation::UTTypeCreatePreferredIdentifierForTag(foundation::kUTTagClassFilenameExtension, ext,
                                                                        nullptr);
    return foundation::UTTypeCopyPreferredTagWithClass(uti, foundation::kUTTagClassMIMEType).value_or("");
}

}  // namespace

UIWebView::UIWebView() : scrollView_(objc::make<UIScrollView>()) {
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(scrollView_);
}

UIWebView::~UIWebView() {
    // The connection is cancelled without telling the delegate. Its handlers hold weak references
    // to the view, so they do not keep it alive until the transfer ends.
    if (connection_) connection_->cancel();
}

Ref<UIWebView> UIWebView::create(CGRect frame) {
    auto v = objc::make<UIWebView>();
    v->initWithFrame(frame);
    return v;
}

void UIWebView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // Sized here to fill the view from its own origin; the flexible mask set in the constructor is
    // for later resizes.
    scrollView_->setFrame(CGRect{{0, 0}, frame.size});
    updateContentSize();
}

void UIWebView::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    updateContentSize();
}

void UIWebView::setBounds(CGRect bounds) {
    UIView::setBounds(bounds);
    updateContentSize();
}

// The page is laid out again only when it or the view's width changes.
void UIWebView::updateContentSize() {
    if (!scrollView_) return;
    CGSize view = bounds().size;
    // No page means no layout, and drawRect, elementUnder and frameOfControl take a null layout_
    // as nothing to show or hit.
    if (!page_) layout_.reset();
    else if (!layout_ || layout_->width() != view.width)
        layout_ = std::make_unique<PageLayout>(PageLayout::forPage(*page_, view.width));
    double height = layout_ ? layout_->size().height : 0;
    // The content is at least as tall as the view: a 900-point page in a 480-point view gives 900,
    // a 200-point page gives 480.
    scrollView_->setContentSize(CGSize{view.width, std::max(height, view.height)});
    setNeedsDisplay();
}

void UIWebView::tell(const char* selector, const Value& argument) {
    // Locking the weak delegate gives a strong value that holds it for the length of the call.
    Value d(delegate_.lock());
    if (!objc::respondsTo(d, selector)) return;
    // The argument count has to match the selector: webViewDidStartLoad: takes the view alone,
    // while the failure message takes the view and the error.
    if (argument.isNil()) objc::send(d, selector, Value(this));
    else objc::send(d, selector, Value(this), argument);
}

bool UIWebView::shouldStart(const Ref<NSURLRequest>& request, long type) {
    Value d(delegate_.lock());
    const char* sel = "webView:shouldStartLoadWithRequest:navigationType:";
    // A delegate that does not implement the question lets the load go ahead.
    if (!objc::respondsTo(d, sel)) return true;
    return objc::send(d, sel, Value(this), Value(request), Value(type)).toBool();
}

// True means the load was begun, not that it finished. A refusal returns before begin, so a load
// already running goes on undisturbed, and so do request_ and the history.
bool UIWebView::navigate(const Ref<NSURLRequest>& request, long type, Content content, int historyStep) {
    if (!request) return false;
    Ref<UIWebView> keep(this);  // the delegate may let go of the view
    if (!shouldStart(request, type)) return false;
    begin(request, std::move(content), historyStep);
    return true;
}

void UIWebView::cancelCurrent(bool report) {
    // With no load running there is nothing to report, and the generation stays as it is.
    if (!loading_) return;
    if (connection_) connection_->cancel();
    connection_ = nullptr;
    loading_ = false;
    // Makes the queued start block and the handlers of the cancelled connection stale, so none of
    // them can finish or fail the view afterwards.
    ++generation_;
    // A load replaced before its start block ran was never announced, so it ends silently. The
    // state is already reset when the delegate hears of it, so the delegate sees a view that is
    // not loading.
    if (report && startTold_)
        tell("webView:didFailLoadWithError:",
             Value(foundation::makeURLError(foundation::NSURLErrorCancelled, "The load was cancelled.")));
}

void UIWebView::begin(const Ref<NSURLRequest>& request, Content content, int historyStep) {
    cancelCurrent(true);
    // Taken after cancelCurrent, whose report may have let the delegate begin a load of its own;
    // this increment outdates that one, and the request given here wins.
    std::uint64_t generation = ++generation_;
    request_ = request;
    content_ = std::move(content);
    // Kept until finish, which is where the history index moves. A back step that fails or is
    // stopped therefore leaves the position unchanged.
    historyStep_ = historyStep;
    response_ = nullptr;
    received_.clear();
    loading_ = true;
    startTold_ = false;
    objc::WeakRef<UIWebView> weak(this);
    // Posting keeps the delegate's messages out of the call that started the load. The weak
    // capture lets the view go away while the block waits.
    foundation::RunLoop::main().post([weak, generation] {
        Ref<UIWebView> self = weak.lock();
        if (!self || self->generation_ != generation) return;
        self->startTold_ = true;
        self->tell("webViewDidStartLoad:");
        // The delegate may stop or replace the load while being told of its start, so the
        // generation is checked again before anything is fetched.
        if (self->generation_ == generation) self->startTransfer(generation);
    });
}

void UIWebView::startTransfer(std::uint64_t generation) {
    // Given content skips the scheme checks below, so its base URL serves as the page's address
    // and is not fetched.
    if (content_.given) {
        Content c = std::move(content_);
        finish(generation, std::move(c.body), c.mimeType);
        return;
    }
    const std::string& url = request_->urlString();
    std::string scheme = webkit::schemeOf(url);
    if (scheme == "http" || scheme == "https") {
        objc::WeakRef<UIWebView> weak(this);
        foundation::ConnectionHandlers h;
        // The handlers check both that the view still exists and that their load is the current
        // one before they touch its state.
        h.response = [weak, generation](const Ref<NSHTTPURLResponse>& r) {
            if (auto self = weak.lock(); self && self->generation_ == generation) self->response_ = r;
        };
        h.data = [weak, generation](std::string_view block) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            // Room left under the page limit, clamped so that the unsigned subtraction cannot
            // wrap. With 8388600 of the 8388608 bytes received, a 20-byte block adds 8; once the
            // limit is reached, later blocks add nothing.
            std::size_t room = kMaxPageBytes - std::min(kMaxPageBytes, self->received_.size());
            self->received_.append(block.substr(0, room));
        };
        h.finish = [weak, generation] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            // An error status is not looked at here: its body becomes the page like any other.
            // Without a response the type is empty.
            std::string mime = self->response_ ? self->response_->valueForHTTPHeaderField("Content-Type") : "";
            self->finish(generation, std::move(self->received_), mime);
        };
        h.failure = [weak, generation](const Ref<NSError>& e) {
            if (auto self = weak.lock(); self && self->generation_ == generation) self->fail(generation, e);
        };
        h.redirect = [weak, generation](const Ref<NSURLRequest>& next, const Ref<NSHTTPURLResponse>&) {
            auto self = weak.lock();
            return self ? self->followRedirect(generation, next) : Ref<NSURLRequest>();
        };
        connection_ = NSURLConnection::stream(request_, std::move(h));
        return;
    }
    if (scheme == "file") {
        loadFile(generation);
        return;
    }
    // An about: address shows an empty HTML page, whatever follows the colon.
    if (scheme == "about") {
        finish(generation, "", "text/html");
        return;
    }
    fail(generation, foundation::makeURLError(foundation::NSURLErrorUnsupportedURL, "unsupported URL"));
}

// A file URL names a device path; the device maps it and keeps it inside
// the device root.
void UIWebView::loadFile(std::uint64_t generation) {
    auto url = foundation::NSURL::URLWithString(request_->urlString());
    std::optional<std::string> real;
    if (url)
        if (auto r = foundation::Device::realPath(url->path())) real = std::move(*r);
    std::ifstream in;
    std::error_code ec;
    // Requiring a regular file turns directories away before opening. The error_code overload
    // reports trouble through ec instead of throwing, and the load then fails below like a missing
    // file.
    if (real && std::filesystem::is_regular_file(*real, ec)) in.open(*real, std::ios::binary);
    if (!in.is_open() || !in) {
        fail(generation,
             foundation::makeURLError(kFileDoesNotExist, "The requested URL was not found on this server."));
        return;
    }
    // Reads at most kMaxPageBytes into a buffer of that size, then cuts it to what was read. A
    // shorter file ends the read with the stream's fail bit set, so the count, not the stream
    // state, tells how much there is.
    std::string body(kMaxPageBytes, '\0');
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    body.resize(static_cast<std::size_t>(in.gcount()));
    finish(generation, std::move(body), mimeTypeOfPath(url->path()));
}

// Asks the delegate about one redirect hop and returns the request to go on with, or null to go no
// further.
Ref<NSURLRequest> UIWebView::followRedirect(std::uint64_t generation, const Ref<NSURLRequest>& next) {
    if (generation_ != generation) return nullptr;
    Ref<UIWebView> keep(this);
    if (!shouldStart(next, UIWebViewNavigationTypeOther)) {
        // Refused: the load ends here, without a report.
        if (generation_ == generation) {
            // Done by hand instead of through cancelCurrent, since a refused hop is not reported
            // as a failure. The branch is skipped when the delegate has already stopped or
            // replaced the load, because connection_ and loading_ then belong to the newer state.
            if (connection_) connection_->cancel();
            connection_ = nullptr;
            loading_ = false;
            ++generation_;
        }
        return nullptr;
    }
    if (generation_ != generation) return nullptr;  // the delegate started another load
    // From here request_ is the redirect's target, so the page's address and the history entry
    // name where the load ended up.
    request_ = next;
    return next;
}

void UIWebView::finish(std::uint64_t generation, std::string body, const std::string& mimeType) {
    if (generation_ != generation) return;
    Ref<UIWebView> keep(this);
    page_ = webkit::WebPage::create(request_->urlString(), std::move(body), mimeType);
    // The old layout describes the old page's elements. updateContentSize would keep it if the
    // width had not changed, so it is dropped here.
    layout_.reset();
    // A touch begun on the old page must not match an element of the new one that happens to have
    // the same address.
    touched_ = nullptr;
    connection_ = nullptr;
    loading_ = false;
    // A back or forward load moves the index within the existing entries, clamped to their range:
    // step -1 from index 2 gives 1.
    if (historyStep_ != 0 && !history_.empty()) {
        long i = static_cast<long>(historyIndex_) + historyStep_;
        historyIndex_ = static_cast<std::size_t>(std::clamp(i, 0L, static_cast<long>(history_.size()) - 1));
    } else if (history_.empty() || history_[historyIndex_]->urlString() != request_->urlString()) {
        // A new address discards the entries ahead of the current one: with A, B, C at index 1,
        // loading D leaves A, B, D at index 2. Loading the current address again, as a reload
        // does, changes nothing.
        if (!history_.empty()) history_.resize(historyIndex_ + 1);
        history_.push_back(request_);
        historyIndex_ = history_.size() - 1;
    }
    scrollView_->setContentOffset(CGPoint{0, 0});
    updateContentSize();
    // Told last, with page, history and layout in place, since the delegate may query the view or
    // start another load from here.
    tell("webViewDidFinishLoad:");
}

// Ends the load but leaves page_, layout_ and the history alone, so the previous page stays on
// show while request_ names the failed one.
void UIWebView::fail(std::uint64_t generation, const Ref<NSError>& error) {
    if (generation_ != generation) return;
    Ref<UIWebView> keep(this);
    connection_ = nullptr;
    loading_ = false;
    tell("webView:didFailLoadWithError:", Value(error));
}

void UIWebView::loadRequest(const Ref<NSURLRequest>& request) { navigate(request, UIWebViewNavigationTypeOther); }

void UIWebView::loadHTMLStringBaseURL(const std::string& html, const Value& baseURL) {
    loadDataMIMETypeTextEncodingNameBaseURL(NSData::create(html), "text/html", "utf-8", baseURL);
}

void UIWebView::loadDataMIMETypeTextEncodingNameBaseURL(const Ref<NSData>& data, const std::string& mimeType,
                                                        const std::string&, const Value& baseURL) {
    std::string base = foundation::urlStringFromValue(baseURL);
    // The true marks the content as given, even when data is null and the body is empty.
    Content c{data ? data->bytes() : std::string(), mimeType, true};
    navigate(requestFor(base.empty() ? "about:blank" : base), UIWebViewNavigationTypeOther, std::move(c));
}

void UIWebView::stopLoading() { cancelCurrent(true); }

void UIWebView::reload() {
    if (!request_) return;
    // The delegate can tell a repeated form post from a plain reload by the navigation type.
    bool post = request_->HTTPMethod() == "POST";
    navigate(request_, post ? UIWebViewNavigationTypeFormResubmitted : UIWebViewNavigationTypeReload);
}

void UIWebView::goBack() {
    if (canGoBack()) navigate(history_[historyIndex_ - 1], UIWebViewNavigationTypeBackForward, {}, -1);
}

void UIWebView::goForward() {
    if (canGoForward()) navigate(history_[historyIndex_ + 1], UIWebViewNavigationTypeBackForward, {}, 1);
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) const {
    // Blanks are collapsed and trailing semicolons and spaces removed so that the exact
    // comparisons below match: "document.title ; " becomes "document.title".
    std::string s = webkit::collapseBlanks(script);
    while (!s.empty() && (s.back() == ';' || s.back() == ' ')) s.pop_back();
    if (!page_) return {};
    if (s == "document.title") return page_->title();
    if (s == "document.body.innerText" || s == "document.body.textContent") return page_->text();
    if (s == "document.URL" || s == "window.location.href" || s == "location.href" || s == "document.location.href")
        return page_->url();
    return {};
}

Ref<webkit::WebPage> UIWebView::page() const { return page_; }

// Success means the navigation was offered; what the delegate answered is not passed on. Failures
// are for a missing page, a script link or a control the page cannot make a submission from.
foundation::Result<void> UIWebView::activate(const webkit::PageControl& control) {
    if (!page_) return foundation::Failure{"no page is shown"};
    if (control.kind == webkit::PageControl::Kind::Link) {
        std::string scheme = webkit::schemeOf(control.href);
        if (scheme == "javascript") return foundation::Failure{"the link \"" + control.label + "\" runs a script"};
        navigate(requestFor(control.href), UIWebViewNavigationTypeLinkClicked);
        return {};
    }
    auto submission = page_->submission(control);
    if (!submission) return submission.error();
    auto request = NSMutableURLRequest::requestWithURL(Value(submission->url));
    request->setHTTPMethod(submission->method);
    // The body and its content type are set for POST alone; with another method the request
    // carries just the submission's URL.
    if (submission->method == "POST") {
        request->setHTTPBodyBytes(submission->body);
        request->setValueForHTTPHeaderField(submission->contentType, "Content-Type");
    }
    navigate(request, UIWebViewNavigationTypeFormSubmitted);
    return {};
}

foundation::Result<void> UIWebView::followLink(std::string_view text) {
    if (!page_) return foundation::Failure{"no page is shown"};
    auto link = page_->findLink(text);
    if (!link) return foundation::Failure{"no link \"" + std::string(text) + "\" on the page"};
    return activate(*link);
}

foundation::Result<void> UIWebView::submitForm(std::string_view buttonText) {
    if (!page_) return foundation::Failure{"no page is shown"};
    auto button = page_->findSubmit(buttonText);
    if (!button) return foundation::Failure{"no button \"" + std::string(buttonText) + "\" on the page"};
    return activate(*button);
}

foundation::Result<CGRect> UIWebView::frameOfControl(std::string_view text) const {
    if (!page_ || !layout_) return foundation::Failure{"no page is shown"};
    auto control = page_->findLink(text);
    // Links are searched before buttons, so a link wins when both match the text.
    if (!control) control = page_->findSubmit(text);
    if (!control) return foundation::Failure{"no link or button \"" + std::string(text) + "\" on the page"};
    CGRect frame = layout_->frameOf(control->element);
    // frameOf answers an empty rectangle for an element that has no box, which is reported as a
    // failure, not as a place to tap.
    if (frame.size.width <= 0 || frame.size.height <= 0)
        return foundation::Failure{"\"" + std::string(text) + "\" is not drawn on the page"};
    const CGPoint offset = scrollView_->contentOffset();
    // From page to view coordinates: a control at y 500 with the page scrolled by 300 and bounds
    // starting at 0 is at y 200.
    frame.origin.x += bounds().origin.x - offset.x;
    frame.origin.y += bounds().origin.y - offset.y;
    return frame;
}

void UIWebView::drawRect(CGRect) {
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect shown = bounds();
    CGContextSaveGState(ctx);
    CGContextClipToRect(ctx, shown);
    if (!layout_) {
        CGContextSetGrayFillColor(ctx, 1, 1);
        CGContextFillRect(ctx, shown);
    } else {
        const CGPoint offset = scrollView_->contentOffset();
        // Moves the page so that the point at the scroll offset falls on the view's top-left
        // corner. drawPage gets the visible rectangle in page coordinates to match.
        CGContextTranslateCTM(ctx, shown.origin.x - offset.x, shown.origin.y - offset.y);
        drawPage(*layout_, ctx, {offset, shown.size});
    }
    CGContextRestoreGState(ctx);
}

// The scroll view is part of the web view: a touch on it is the page's.
Value UIWebView::hitTestWithEvent(CGPoint p, const Value& event) {
    Value hit = UIView::hitTestWithEvent(p, event);
    // Without this the scroll view covering the web view would receive the touches, and the
    // handlers below would not run. Hits on other subviews pass through unchanged.
    if (hit.object() == scrollView_.get()) return Value(static_cast<objc::Object*>(this));
    return hit;
}

const webkit::DOMElement* UIWebView::elementUnder(const Value& touches) const {
    auto* list = touches.as<foundation::NSArray>();
    if (!layout_ || !list || list->count() == 0) return nullptr;
    // The first touch of the set decides; the others are ignored.
    auto* touch = list->objectAtIndex(0).as<UITouch>();
    if (!touch) return nullptr;
    CGPoint p = touch->locationInView(const_cast<UIWebView*>(this));
    const CGPoint offset = scrollView_->contentOffset();
    return layout_->activeElementAt({p.x + offset.x, p.y + offset.y});
}

void UIWebView::touchesBeganWithEvent(const Value& touches, const Value&) { touched_ = elementUnder(touches); }

void UIWebView::touchesCancelledWithEvent(const Value&, const Value&) { touched_ = nullptr; }

// A tap acts when it ends on the control it began on, as on the device.
void UIWebView::touchesEndedWithEvent(const Value& touches, const Value&) {
    // Cleared before any test, so an ended touch leaves nothing behind for the next one to match.
    const webkit::DOMElement* began = std::exchange(touched_, nullptr);
    const webkit::DOMElement* element = elementUnder(touches);
    if (!element || element != began || !page_) return;
    // Holds the page, and with it the elements being compared, while activate runs delegate code
    // that may change what the view shows.
    Ref<webkit::WebPage> page = page_;
    for (const auto& controls : {page->links(), page->submitControls()})
        for (const auto& control : controls)
            if (control.element == element) {
                (void)activate(control);
                return;
            }
}

std::string UIWebView::treeLabel() const {
    std::string label = "UIWebView";
    // During a load this is still the previous page, so its title and address can appear together
    // with the loading mark.
    if (page_) label += " \"" + page_->title() + "\" " + page_->url();
    if (loading_) label += " (loading)";
    return label;
}

void registerWebViewClasses() {
    // The scroll view's class is registered first, ahead of the class whose scrollView method
    // hands one out.
    registerScrollViewClass();
    objc::ClassBuilder<UIWebView>("UIWebView", "UIView")
        .method<&UIWebView::delegate>("delegate")
        .method<&UIWebView::setDelegate>("setDelegate:")
        .method<&UIWebView::loadRequest>("loadRequest:")
        .method<&UIWebView::loadHTMLStringBaseURL>("loadHTMLString:baseURL:")
        .method<&UIWebView::loadDataMIMETypeTextEncodingNameBaseURL>("loadData:MIMEType:textEncodingName:baseURL:")
        .method<&UIWebView::stopLoading>("stopLoading")
        .method<&UIWebView::reload>("reload")
        .method<&UIWebView::goBack>("goBack")
        .method<&UIWebView::goForward>("goForward")
        .method<&UIWebView::canGoBack>("canGoBack")
        .method<&UIWebView::canGoForward>("canGoForward")
        .method<&UIWebView::request>("request")
        .method<&UIWebView::isLoading>("isLoading")
        .method<&UIWebView::isLoading>("loading")
        .method<&UIWebView::scalesPageToFit>("scalesPageToFit")
        .method<&UIWebView::setScalesPageToFit>("setScalesPageToFit:")
        .method<&UIWebView::scrollView>("scrollView")
        .method<&UIWebView::stringByEvaluatingJavaScriptFromString>("stringByEvaluatingJavaScriptFromString:");
}

}  // namespace uikit

/*
 * Runs a cloud service's sign-in inside a web view, or shows a plain page from a request. For a
 * sign-in, initWithService builds the authorization address around a fresh random state and
 * loadView loads it. Navigations then pass through
 * webViewShouldStartLoadWithRequestNavigationType, where readRedirect picks out the redirect
 * address. A redirect with a code and this page's state leads to exchangeCode, which posts the
 * code to the token address and hands the parsed tokens to the navigation controller. The
 * registration at the end makes the methods reachable by selector.
 */
#include "cloud/web_controller.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>

#include "cloud/cloud_controller.h"
#include "cloud/cloud_words.h"
#include "cloud/http_error.h"
#include "cloud/service.h"
#include "cloud/url_text.h"
#include "foundation/bundle.h"
#include "foundation/http/url_connection.h"
#include "foundation/json.h"
#include "foundation/url.h"
#include "objc/class_builder.h"
#include "objc/format.h"
#include "uikit/views/ui_window.h"

namespace bl {

using foundation::NSMutableURLRequest;
using foundation::NSURLRequest;
using objc::Ref;
using objc::Value;

namespace {

// 128 bits from the kernel: the state must not be guessable by a page that
// tries to forge the redirect.
std::string freshState() {
    unsigned char raw[16];
    std::size_t got = 0;
    while (got < sizeof raw) {
        // The kernel may give fewer bytes than asked for, or -1 when a signal interrupts the call;
        // either way the loop asks again for what is still lacking.
        ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        // High half first: the byte 0xA7 becomes "a7", and the 16 bytes become 32 digits.
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string lower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Lets an address that spells out its scheme's default port equal one that leaves it out: https
// with ":443" and https without a port both give 443. Other schemes without a port give -1, so two
// of them still match each other.
int effectivePort(const foundation::NSURL& url) {
    if (auto p = url.portNumber()) return *p;
    std::string scheme = lower(url.scheme());
    return scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
}

std::string normalPath(const foundation::NSURL& url) {
    std::string p = url.path();
    return p.empty() ? "/" : p;
}

// Scheme and host are compared without regard to case, the path exactly. Whole parts are compared,
// not prefixes, so "/done2" does not match "/done". The query takes no part, since that is where
// the redirect carries its parameters.
bool sameEndpoint(const foundation::NSURL& a, const foundation::NSURL& b) {
    return lower(a.scheme()) == lower(b.scheme()) && lower(a.host()) == lower(b.host()) &&
           effectivePort(a) == effectivePort(b) && normalPath(a) == normalPath(b);
}

}  // namespace

// Works in two stages: the endpoint decides isRedirect, then the query yields the code and state.
// The caller needs the two apart, because an address that is no redirect loads normally, while a
// redirect without a usable code ends the sign-in.
RedirectParameters readRedirect(std::string_view address, std::string_view redirectURI) {
    RedirectParameters out;
    auto url = foundation::NSURL::URLWithString(std::string(address));
    auto expected = foundation::NSURL::URLWithString(std::string(redirectURI));
    if (!url || !expected || !sameEndpoint(*url, *expected)) return out;
    out.isRedirect = true;
    // A real answer is a few hundred bytes; a code longer than any a
    // service issues is not passed on to the token exchange.
    if (address.size() > kMaxRedirectLength) return out;
    std::string_view query = url->query();
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view param = query.substr(0, amp);
        // After the last parameter there is no "&", so the query is emptied, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = param.find('=');
        if (eq == std::string_view::npos) continue;  // "code" without "=" counts as absent
        std::string_view name = param.substr(0, eq);
        std::string_view rest = param.substr(eq + 1);
        // For "code=ab=cd" the rest is "ab=cd" and the value "ab". Without a second "=", find
        // gives npos and substr takes the whole rest.
        std::string_view value = rest.substr(0, rest.find('='));
        if (name == "code") {
            out.code = std::string(value);
            out.hasCode = true;
        } else if (name == "state") {
            // Decoded here so that it can be compared with state_ directly; the code stays encoded
            // until exchangeCode decodes it.
            out.state = foundation::percentDecode(value);
        }
    }
    return out;
}

Ref<BLCloudWebController> BLCloudWebController::createWithRequest(const Ref<NSURLRequest>& request) {
    auto c = objc::make<BLCloudWebController>();
    c->initWithRequest(Value(request));
    return c;
}

Ref<BLCloudWebController> BLCloudWebController::createWithService(long service) {
    auto c = objc::make<BLCloudWebController>();
    c->initWithService(service);
    return c;
}

// The setup both kinds of page share. It leaves signIn_ at false, so a plain page's navigations
// are not checked for a redirect.
void BLCloudWebController::initWithRequest(const Value& request) {
    firstRequest_ = request.ref<NSURLRequest>();
    refreshItem_ = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemRefresh, Value(this), "reload");
    refreshItem_->setStyle(uikit::UIBarButtonItemStyleBordered);
    navigationItem()->setRightBarButtonItem(refreshItem_);
}

void BLCloudWebController::initWithService(long service) {
    // The number indexes both tables directly, so it must be a valid position in each.
    const BLCloudService& s = bl::service[static_cast<std::size_t>(service)];
    const BLCloudClient& c = bl::client[static_cast<std::size_t>(service)];
    // Kept in the controller as well as sent in the address, because the redirect's state is
    // compared with it later.
    state_ = freshState();
    std::string address = s.authorizeURL + objc::format("client_id=%s&response_type=code&redirect_uri=%@&locale=%@",
                                                        c.clientID.c_str(), s.redirectURI,
                                                        foundation::preferredLanguage());
    // Hexadecimal digits need no escaping in a query.
    address += "&state=" + state_;
    initWithRequest(Value(NSURLRequest::requestWithURL(Value(address))));
    service_ = service;
    signIn_ = true;
    setTitle(localizedWord(WordSource::StoreUI, "SIGN_IN"));
    setHidesBottomBarWhenPushed(true);
}

void BLCloudWebController::loadView() {
    auto web = uikit::UIWebView::create(uikit::Screen::applicationFrame());
    web->setDelegate(Value(this));
    web->setScalesPageToFit(true);
    web->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    // Must come before reload, which finds the web view through view().
    setView(web);
    reload();
}

// Loads the first request again, not the page now on screen, so on a sign-in page Refresh starts
// the sign-in over with the same state.
void BLCloudWebController::reload() {
    auto* web = dynamic_cast<uikit::UIWebView*>(view());
    if (web && firstRequest_) web->loadRequest(firstRequest_);
}

bool BLCloudWebController::webViewShouldStartLoadWithRequestNavigationType(const Value& webView, const Value& request,
                                                                           long) {
    // Returning true lets the web view go on with the load; false stops it.
    if (!signIn_) return true;
    auto* req = request.as<NSURLRequest>();
    if (!req) return true;
    const BLCloudService& s = bl::service[static_cast<std::size_t>(service_)];
    RedirectParameters r = readRedirect(req->urlString(), s.redirectURI);
    if (!r.isRedirect) return true;
    // A redirect that does not bring back this page's state was not asked
    // for by this page; its code is not used.
    if (!r.hasCode || r.state != state_) {
        // This is also the way out when the user declines: the service then redirects with an
        // error instead of a code, and the page closes.
        if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
        return false;
    }
    // Without a delegate, a further redirect cannot start a second exchange, and load callbacks
    // cannot enable Refresh while the first is running. The reply handler in exchangeCode puts the
    // delegate back.
    if (auto* web = webView.as<uikit::UIWebView>()) web->setDelegate(Value());
    refreshItem_->setEnabled(false);
    exchangeCode(r.code);
    // The redirect address has served its purpose once its code is read, so the web view does not
    // load it.
    return false;
}

void BLCloudWebController::exchangeCode(const std::string& code) {
    const BLCloudService& s = bl::service[static_cast<std::size_t>(service_)];
    const BLCloudClient& c = bl::client[static_cast<std::size_t>(service_)];
    auto request = NSMutableURLRequest::requestWithURL(Value(s.tokenURL));
    request->setHTTPMethod("POST");
    // The code comes as it stood in the redirect's query: decoded once here
    // and encoded once in the body, so that the service gets it unchanged.
    request->setHTTPBodyBytes(formBody({{"client_id", c.clientID},
                                        {"client_secret", c.clientSecret},
                                        {"grant_type", "authorization_code"},
                                        {"redirect_uri", s.redirectURI},
                                        {"code", foundation::formDecode(code)}}));
    // The callback holds the page and the navigation controller strongly. The page may be popped
    // before the reply comes, and navigationController() might then no longer lead to the receiver
    // of the tokens.
    Ref<BLCloudWebController> self(this);
    Ref<objc::Object> cloud(navigationController());
    foundation::NSURLConnection::sendAsynchronousRequest(
        request,
        [self, cloud](const Ref<foundation::NSHTTPURLResponse>& response, const Ref<foundation::NSData>& data,
                      const Ref<foundation::NSError>&) {
            // Asked first because view() creates a view that is not loaded yet, and loadView would
            // then request the sign-in page again.
            if (self->isViewLoaded())
                if (auto* web = dynamic_cast<uikit::UIWebView*>(self->view())) web->setDelegate(Value(self));
            self->refreshItem_->setEnabled(true);
            std::string body = data ? data->bytes() : std::string();
            long status = foundation::statusOf(response);
            // On failure the page stays open with its delegate and Refresh restored, so the user
            // can try again.
            if (status != 200) {
                showHTTPError(status, body);
                return;
            }
            // A 200 reply whose body does not parse is passed on as nil, so the receiver must be
            // ready for that.
            Value tokens = foundation::parseJSON(body).valueOr({});
            // A BLCloudController is called directly and also gets this page; another kind of
            // receiver is sent the selector with the service and tokens.
            if (auto* browser = dynamic_cast<BLCloudController*>(cloud.get()))
                browser->receiveSignInTokens(self->service_, tokens, self.get());
            else objc::send(cloud, "service:saveTokens:", self->service_, tokens);
        },
        // The body holds the client secret and the code: it goes to the
        // token address and nowhere else.
        foundation::Redirects::None);
}

void BLCloudWebController::webViewDidStartLoad(const Value&) {
    // The item is made in initWithRequest, so a controller that was constructed but not
    // initialised has none.
    if (refreshItem_) refreshItem_->setEnabled(false);
}

void BLCloudWebController::webViewDidFinishLoad(const Value&) {
    if (refreshItem_) refreshItem_->setEnabled(true);
}

void BLCloudWebController::webViewDidFailLoadWithError(const Value& webView, const Value&) {
    // A failed load is over just as a finished one is; without this, Refresh would stay disabled
    // when the user needs it to retry.
    webViewDidFinishLoad(webView);
}

// Leaves the decision to the navigation controller, so the page turns as the stack around it does;
// without one, the base class decides.
bool BLCloudWebController::shouldAutorotateToInterfaceOrientation(long orientation) {
    auto* nav = navigationController();
    if (!nav) return uikit::UIViewController::shouldAutorotateToInterfaceOrientation(orientation);
    return objc::send(nav, "shouldAutorotateToInterfaceOrientation:", orientation).toBool();
}

// Stores the scroll position as fractions of the content size, because the page is laid out anew
// for the other width. An offset of 300 in a height of 1200 is kept as 0.25, and if the height
// becomes 800, didRotateFromInterfaceOrientation scrolls to 200. An empty content size gives 0
// instead of a division by zero.
void BLCloudWebController::willRotateToInterfaceOrientationDuration(long, double) {
    auto* web = dynamic_cast<uikit::UIWebView*>(view());
    if (!web) return;
    auto scroll = web->scrollView();
    objc::CGSize size = scroll->contentSize();
    objc::CGPoint offset = scroll->contentOffset();
    scrollX_ = size.width > 0 ? offset.x / size.width : 0;
    scrollY_ = size.height > 0 ? offset.y / size.height : 0;
}

void BLCloudWebController::didRotateFromInterfaceOrientation(long) {
    auto* web = dynamic_cast<uikit::UIWebView*>(view());
    if (!web) return;
    auto scroll = web->scrollView();
    // Read again after the turn, since the fractions must be applied to the new layout's size.
    objc::CGSize size = scroll->contentSize();
    scroll->setContentOffset({scrollX_ * size.width, scrollY_ * size.height});
}

void registerCloudWebControllerClass() {
    using W = BLCloudWebController;
    // The two initialisers are wrapped by hand because a runtime init must return its object and
    // may be called here without an argument; the other methods are bound as they are.
    objc::ClassBuilder<W>("BLCloudWebController", "UIViewController")
        .method("initWithRequest:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    if (auto* w = dynamic_cast<W*>(self)) w->initWithRequest(a.empty() ? Value() : a[0]);
                    return Value(self);
                })
        .method("initWithService:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    // A missing argument counts as service 0.
                    if (auto* w = dynamic_cast<W*>(self)) w->initWithService(a.empty() ? 0 : long(a[0].toInt()));
                    return Value(self);
                })
        .method<&W::loadView>("loadView")
        .method<&W::reload>("reload")
        .method<&W::webViewShouldStartLoadWithRequestNavigationType>(
            "webView:shouldStartLoadWithRequest:navigationType:")
        .method<&W::webViewDidStartLoad>("webViewDidStartLoad:")
        .method<&W::webViewDidFinishLoad>("webViewDidFinishLoad:")
        .method<&W::webViewDidFailLoadWithError>("webView:didFailLoadWithError:")
        .method<&W::shouldAutorotateToInterfaceOrientation>("shouldAutorotateToInterfaceOrientation:")
        .method<&W::willRotateToInterfaceOrientationDuration>("willRotateToInterfaceOrientation:duration:")
        .method<&W::didRotateFromInterfaceOrientation>("didRotateFromInterfaceOrientation:");
}

}  // namespace bl

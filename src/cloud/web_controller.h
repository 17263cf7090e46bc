#pragma once
// A page in the cloud browser: the sign-in page of a service, which catches
// the redirect that carries the authorization code and trades the code for
// tokens, or a plain page shown from a request.
#include <string>
#include <string_view>

#include "foundation/http/url_request.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controllers/ui_view_controller.h"
#include "uikit/web/ui_web_view.h"

namespace bl {

class BLCloudWebController : public uikit::UIViewController {
public:
    BLCloudWebController() = default;
    static objc::Ref<BLCloudWebController> createWithRequest(const objc::Ref<foundation::NSURLRequest>& request);
    static objc::Ref<BLCloudWebController> createWithService(long service);

    void initWithRequest(const objc::Value& request);
    void initWithService(long service);

    void loadView() override;
    void reload();
    bool webViewShouldStartLoadWithRequestNavigationType(const objc::Value& webView, const objc::Value& request,
                                                         long type);
    void webViewDidStartLoad(const objc::Value& webView);
    void webViewDidFinishLoad(const objc::Value& webView);
    void webViewDidFailLoadWithError(const objc::Value& webView, const objc::Value& error);
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;
    void willRotateToInterfaceOrientationDuration(long orientation, double duration) override;
    void didRotateFromInterfaceOrientation(long orientation) override;

    long service() const { return service_; }
    // True for a service's sign-in page, as opposed to a plain page.
    bool isSignIn() const { return signIn_; }
    uikit::UIBarButtonItem* refreshItem() const { return refreshItem_.get(); }
    objc::Ref<foundation::NSURLRequest> firstRequest() const { return firstRequest_; }
    // The state this page's sign-in request carries; a redirect must bring
    // it back before its code is trusted.
    const std::string& state() const { return state_; }

private:
    void exchangeCode(const std::string& code);

    objc::Ref<foundation::NSURLRequest> firstRequest_;
    objc::Ref<uikit::UIBarButtonItem> refreshItem_;
    double scrollX_ = 0;
    double scrollY_ = 0;
    long service_ = 0;
    bool signIn_ = false;
    std::string state_;
};

// The authorization code and state of a redirect address that is exactly
// the redirect URI (scheme, host, port and path), or none. The code is taken
// as it stands in the address: up to its second "=", not percent-decoded; a
// later "code" parameter wins.
struct RedirectParameters {
    bool isRedirect = false;
    std::string code;
    std::string state;
    bool hasCode = false;
};
// Longer redirect addresses count as redirects without a code.
inline constexpr std::size_t kMaxRedirectLength = 16 * 1024;
RedirectParameters readRedirect(std::string_view address, std::string_view redirectURI);

void registerCloudWebControllerClass();

}  // namespace bl

// The folder list's token renewal: a refused request waits for the
// account's one refresh and is then repeated once.
#include "cloud/list_controller.h"

#include "cloud/cloud_words.h"
#include "cloud/http_error.h"
#include "cloud/token_refresh.h"
#include "foundation/main_thread.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

bool BLCloudListController::retryRefused(const std::function<void()>& action, const SentWith& sent) {
    if (!isRetry_ && !isRefreshingTokens(account_.get())) {
        // Renewed by another request of the account since this one was sent:
        // repeating it is enough, and a second refresh could spend a refresh
        // token that works only once.
        const std::string token = accountToken();
        if (!token.empty() && token != sent.token) {
            isRetry_ = true;
            action();
            return true;
        }
        // Its refresh failed while this request was on its way: the request
        // that asked for it reported that, and this one ends as if it had
        // waited for it.
        if (refreshFailedSince(account_.get(), sent.refreshesEnded)) return true;
    }
    return retry(action);
}

bool BLCloudListController::retry(std::function<void()> action) {
    foundation::assertMainThread("BLCloudListController retry:");
    if (isRetry_ || !hasService(service_)) return false;
    Ref<BLCloudListController> self(this);
    bool waiting = awaitTokenRefresh(service_, account_, [self, action](const TokenAnswer& answer, bool first) {
        self->isBusy_ = false;
        self->updateRightBarButtonItem();
        if (answer.abandoned) return;
        if (answer.status != 200) {
            // Only the request that asked for the refresh reports it; the
            // others that waited end here.
            if (first) self->reportRefusedRefresh(answer.status, answer.body);
            return;
        }
        self->tokensRenewed(answer.tokens);
        self->isRetry_ = true;
        if (action) action();
    });
    if (!waiting) return false;
    isBusy_ = true;
    updateRightBarButtonItem();
    return true;
}

void BLCloudListController::tokensRenewed(const Ref<NSDictionary>& tokens) {
    if (!tokens || !account_) return;
    Value access = tokens->objectForKey("access_token");
    if (!access.isString()) return;
    // Every request that waited is told; the first one stores the tokens.
    if (accountToken() == access.str()) return;
    // Into this list's own record: the account open in the cloud controller
    // may be another one by now (a sign-in from inside this one).
    account_->setObjectForKey(access, "token");
    Value refreshToken = tokens->objectForKey("refresh_token");
    if (refreshToken.isString()) account_->setObjectForKey(refreshToken, "rtoken");
    Value controller = cloudController();
    if (objc::respondsTo(controller, "saveConfig")) objc::send(controller, "saveConfig");
}

bool BLCloudListController::replyFailed(long status, const std::string& body, const foundation::NSError* error,
                                        const std::function<void()>& again, const SentWith& sent) {
    if (!credentialsRefused(status, error)) {
        // No answer at all: the tokens may be fine, and a refresh token
        // spent now could be lost with its answer. Say what failed.
        isRetry_ = false;
        showHTTPError(status, error ? error->localizedDescription() : body);
        return true;
    }
    if (retryRefused(again, sent)) return true;
    const bool renewable = account_ && account_->objectForKey("rtoken").isString() &&
                           !account_->objectForKey("rtoken").str().empty();
    isRetry_ = false;
    // Refused again right after a refresh: the alert alone. Nothing to
    // renew the token with: signing in again is the only way back.
    if (renewable) showHTTPError(status, body);
    else offerSignIn(status, body);
    return true;
}

void BLCloudListController::reportRefusedRefresh(long status, const std::string& body) {
    // Without an answer the refresh token may well be alive: signing in
    // again is offered only when the service refused it.
    if (status == 0) {
        showHTTPError(status, body);
        return;
    }
    offerSignIn(status, body);
}

void BLCloudListController::offerSignIn(long status, const std::string& body) {
    Value controller = cloudController();
    if (!objc::respondsTo(controller, "signInAgainToService:")) {
        showHTTPError(status, body);
        return;
    }
    objc::WeakRef<objc::Object> weakController(controller.object());
    const long svc = service_;
    showHTTPErrorOffering(status, body, localizedWord(WordSource::StoreUI, "SIGN_IN"), [weakController, svc] {
        if (auto c = weakController.lock()) objc::send(c, "signInAgainToService:", svc);
    });
}

}  // namespace bl

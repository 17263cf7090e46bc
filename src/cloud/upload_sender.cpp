/*
 * Sends a request with an account's bearer token, gathers the reply into an UploadAnswer, and
 * tries once more when the credentials were refused but could be renewed. Control runs from send
 * to attempt, whose connection handlers fill one shared answer, and on to answered, which hands it
 * to the caller or returns to attempt for the second try. The account record is shared with other
 * requests, so each attempt reads the token afresh. Callbacks hold the sender weakly and remember
 * its generation, so a stop or its destruction silences them. The sender must therefore be owned
 * by a shared_ptr before send is called.
 */
#include "cloud/upload_sender.h"

#include "cloud/http_error.h"
#include "cloud/token_refresh.h"
#include "cloud/url_text.h"
#include "foundation/http/url_error.h"
#include "foundation/json.h"
#include "foundation/main_thread.h"

namespace bl {

using foundation::NSDictionary;
using foundation::NSError;
using foundation::NSHTTPURLResponse;
using foundation::NSMutableURLRequest;
using foundation::NSURLConnection;
using objc::Ref;
using objc::Value;

namespace {

// Replies of these requests are a few lines of JSON; a body past this is
// no reply of theirs and is not kept.
constexpr std::size_t kLongestReply = 4u << 20;

}  // namespace

Value UploadAnswer::json() const { return foundation::parseJSON(body).valueOr({}); }

std::string UploadAnswer::header(const char* name) const {
    return response ? response->valueForHTTPHeaderField(name) : std::string();
}

bool isDroppedConnection(const NSError* error) {
    // Codes have a meaning within their own domain, so an equal number from another domain must
    // not count as a drop.
    if (!error || error->domain() != foundation::NSURLErrorDomain) return false;
    const long code = foundation::errorCode(error);
    return code == foundation::NSURLErrorNetworkConnectionLost || code == foundation::NSURLErrorTimedOut;
}

UploadSender::UploadSender(long service, Ref<NSDictionary> account, std::function<void()> saveTokens, bool quiet)
    : service_(service), account_(std::move(account)), saveTokens_(std::move(saveTokens)), quiet_(quiet) {}

std::string UploadSender::token() const {
    Value t = account_ ? account_->objectForKey("token") : Value();
    return t.isString() ? t.str() : std::string();
}

void UploadSender::send(Ref<NSMutableURLRequest> request, Done done, Sent sent) {
    foundation::assertMainThread("UploadSender::send");
    attempt(std::move(request), std::move(done), std::move(sent), false);
}

void UploadSender::stop() {
    // Outdates the callbacks of a waiting refresh too, where there is no connection to cancel: one
    // begun at generation 4 now finds 5 and returns.
    ++generation_;
    if (running_) running_->cancel();
    running_ = nullptr;
}

void UploadSender::attempt(Ref<NSMutableURLRequest> request, Done done, Sent sent, bool again) {
    // The token goes on a copy, so the caller's request stays as it was and a second attempt can
    // start from it.
    auto authorized = NSMutableURLRequest::copyOf(*request);
    const std::string sentToken = token();
    authorized->setValueForHTTPHeaderField(bearerHeader(sentToken), "Authorization");
    const std::uint64_t mark = endedTokenRefreshes();
    auto answer = std::make_shared<UploadAnswer>();
    std::weak_ptr<UploadSender> weak = weak_from_this();
    const std::uint64_t generation = generation_;
    auto end = [weak, generation, answer, request, done, sent, again, sentToken, mark] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        // Cleared before answered runs, because answered may start the next attempt, which stores
        // its own connection here.
        self->running_ = nullptr;
        self->answered(request, done, sent, again, sentToken, mark, std::move(*answer));
    };
    foundation::ConnectionHandlers h;
    h.response = [answer](const Ref<NSHTTPURLResponse>& r) {
        answer->response = r;
        answer->status = foundation::statusOf(r);
    };
    h.data = [answer](std::string_view block) {
        // Checked before appending, so the body never passes 4,194,304 bytes: with 4,194,300 held,
        // a block of 5 is dropped and one of 4 still fits.
        if (answer->body.size() + block.size() <= kLongestReply) answer->body.append(block);
    };
    h.finish = end;
    h.failure = [answer, end](const Ref<NSError>& error) {
        // Part of an answer is none.
        answer->status = 0;
        answer->response = nullptr;
        answer->error = error;
        end();
    };
    if (sent) h.sent = sent;
    // A 308 is Drive's "not yet complete", and no request here is meant to
    // go elsewhere.
    h.redirect = [](const Ref<foundation::NSURLRequest>&, const Ref<NSHTTPURLResponse>&) {
        // A null request declines the redirect, so the 308 itself arrives as the answer.
        return Ref<foundation::NSURLRequest>();
    };
    running_ = NSURLConnection::stream(authorized, std::move(h));
}

void UploadSender::answered(const Ref<NSMutableURLRequest>& request, const Done& done, const Sent& sent, bool again,
                            const std::string& sentToken, std::uint64_t mark, UploadAnswer answer) {
    if (!credentialsRefused(answer.status, answer.error.get())) return done(answer);
    answer.refused = true;
    // Refused again with renewed tokens: the caller says so.
    if (again) return done(answer);
    // While a refresh is running its outcome is unknown, so both checks are skipped and the
    // request joins the wait.
    if (!isRefreshingTokens(account_.get())) {
        // Renewed by another request of the account meanwhile.
        const std::string now = token();
        // If "A" was sent and "B" is stored now, the request goes again with "B" and asks for no
        // refresh of its own.
        if (!now.empty() && now != sentToken) return attempt(request, done, sent, true);
        // Its refresh failed while this request was on its way; the one that
        // asked for it has said so.
        if (refreshFailedSince(account_.get(), mark)) {
            answer.reported = true;
            return done(answer);
        }
    }
    std::weak_ptr<UploadSender> weak = weak_from_this();
    const std::uint64_t generation = generation_;
    const bool waiting = awaitTokenRefresh(
        service_, account_,
        [weak, generation, request, done, sent, answer](const TokenAnswer& refreshed, bool first) mutable {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            if (refreshed.abandoned) {
                answer.reported = true;
                return done(answer);
            }
            if (refreshed.status != 200) {
                if (first && !self->quiet_) showHTTPError(refreshed.status, refreshed.body);
                answer.reported = true;
                return done(answer);
            }
            // Must come before attempt, which reads the token from the account record.
            self->storeTokens(refreshed.tokens);
            self->attempt(request, done, sent, true);
        });
    // Without a wait the callback will not run, so the answer goes out here, refused but not
    // reported, and the caller has to tell the user.
    if (!waiting) done(answer);
}

void UploadSender::storeTokens(const Ref<NSDictionary>& tokens) {
    if (!tokens || !account_) return;
    Value access = tokens->objectForKey("access_token");
    // Every waiter is told; the first one stores them.
    if (!access.isString() || token() == access.str()) return;
    account_->setObjectForKey(access, "token");
    Value refresh = tokens->objectForKey("refresh_token");
    // A reply may leave out the refresh token; the stored one then stays in use.
    if (refresh.isString()) account_->setObjectForKey(refresh, "rtoken");
    if (saveTokens_) saveTokens_();
}

}  // namespace bl

#include "cloud/token_refresh.h"

#include <algorithm>
#include <vector>

#include "cloud/service.h"
#include "cloud/url_text.h"
#include "foundation/http/url_connection.h"
#include "foundation/json.h"
#include "foundation/main_thread.h"
#include "foundation/run_loop.h"

namespace bl {

using foundation::NSDictionary;
using objc::Ref;

namespace {

struct Running {
    Ref<NSDictionary> account;  // kept, so that the key stays this record
    std::vector<TokenWaiter> waiters;
};

std::vector<Running>& running() {
    static auto* list = new std::vector<Running>();  // main thread only
    return *list;
}

// The account records whose last refresh failed, with the count of ended
// refreshes that it made. The address is only compared: a record made after
// the failure can only have requests sent after it.
struct Failed {
    const NSDictionary* account;
    std::uint64_t endedAt;
};

std::vector<Failed>& failed() {
    static auto* list = new std::vector<Failed>();  // main thread only
    return *list;
}

std::uint64_t& endedCount() {
    static std::uint64_t count = 0;  // main thread only
    return count;
}

// Drops the account's older record first, so the list holds at most one per account and a success
// clears an earlier failure. The count rises for either outcome before it is stored: after 4 ended
// refreshes a failure is stored as 5, which a mark of 4 sees and a mark of 5 does not.
void noteEnd(const NSDictionary* account, bool failure) {
    auto& list = failed();
    std::erase_if(list, [&](const Failed& f) { return f.account == account; });
    const std::uint64_t at = ++endedCount();
    if (failure) list.push_back({account, at});
}

void finish(const NSDictionary* account, const TokenAnswer& answer) {
    auto& list = running();
    auto it = std::find_if(list.begin(), list.end(), [&](const Running& r) { return r.account.get() == account; });
    if (it == list.end()) return;
    // Out of the table before anyone is told: a waiter may start the next
    // refresh of the account.
    Running done = std::move(*it);
    list.erase(it);
    // Recorded before the waiters run, so that one asking refreshFailedSince already sees this
    // end. The status alone decides: anything but 200, including 0 for no answer, is a failure.
    noteEnd(account, answer.status != 200);
    bool first = true;
    for (auto& waiter : done.waiters) {
        waiter(answer, first);
        first = false;
    }
}

}  // namespace

std::string refreshRequestBody(long svc, const std::string& refreshToken) {
    const BLCloudClient& c = client[static_cast<std::size_t>(svc)];
    return formBody({{"client_id", c.clientID},
                     {"client_secret", c.clientSecret},
                     {"grant_type", "refresh_token"},
                     {"refresh_token", refreshToken}});
}

bool credentialsRefused(long status, const foundation::NSError* error) {
    if (status == 401) return true;
    return status == 0 && foundation::errorCode(error) == foundation::NSURLErrorUserCancelledAuthentication;
}

void abandonTokenRefresh(const NSDictionary* account) {
    foundation::assertMainThread("abandonTokenRefresh");
    TokenAnswer answer;
    answer.abandoned = true;
    finish(account, answer);
}

bool isRefreshingTokens(const NSDictionary* account) {
    foundation::assertMainThread("isRefreshingTokens");
    const auto& list = running();
    return std::any_of(list.begin(), list.end(), [&](const Running& r) { return r.account.get() == account; });
}

std::uint64_t endedTokenRefreshes() {
    foundation::assertMainThread("endedTokenRefreshes");
    return endedCount();
}

bool refreshFailedSince(const NSDictionary* account, std::uint64_t mark) {
    foundation::assertMainThread("refreshFailedSince");
    const auto& list = failed();
    return std::any_of(list.begin(), list.end(),
                       [&](const Failed& f) { return f.account == account && f.endedAt > mark; });
}

bool awaitTokenRefresh(long svc, const Ref<NSDictionary>& account, TokenWaiter waiter) {
    foundation::assertMainThread("awaitTokenRefresh");
    if (!account || svc < 0 || svc >= kServiceCount) return false;
    auto& list = running();
    auto it = std::find_if(list.begin(), list.end(), [&](const Running& r) { return r.account == account; });
    if (it != list.end()) {
        it->waiters.push_back(std::move(waiter));
        return true;
    }
    objc::Value rtoken = account->objectForKey("rtoken");
    if (!rtoken.isString() || rtoken.str().empty()) return false;

    auto request = foundation::NSMutableURLRequest::requestWithURL(service[static_cast<std::size_t>(svc)].tokenURL);
    request->setHTTPMethod("POST");
    request->setHTTPBodyBytes(refreshRequestBody(svc, rtoken.str()));
    list.push_back({account, {}});
    list.back().waiters.push_back(std::move(waiter));
    foundation::NSURLConnection::sendAsynchronousRequest(
        request,
        [account](const Ref<foundation::NSHTTPURLResponse>& response, const Ref<foundation::NSData>& data,
                  const Ref<foundation::NSError>& error) {
            TokenAnswer answer;
            answer.status = foundation::statusOf(response);
            if (data) answer.body = data->bytes();
            if (answer.status == 0 && error) answer.body = error->localizedDescription();
            if (answer.status == 200)
                answer.tokens = foundation::parseJSON(answer.body).valueOr({}).ref<NSDictionary>();
            finish(account.get(), answer);
        },
        // The body holds the client secret and the refresh token: it goes
        // to the token address and nowhere else.
        foundation::Redirects::None);
    return true;
}

}  // namespace bl

#pragma once
// Renewing an account's access token with its refresh token, once for all
// the requests of that account that were refused meanwhile: while one
// refresh of an account runs, every other request that needs one waits for
// it, so only one refresh request reaches the service (a Box refresh token
// works only once). Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/collections.h"
#include "foundation/error.h"

namespace bl {

// The end of a refresh: the HTTP status (0 without an answer), the body (or
// without an answer what failed), and for a 200 the parsed answer when it
// is a JSON object.
struct TokenAnswer {
    long status = 0;
    std::string body;
    objc::Ref<foundation::NSDictionary> tokens;
    // The account was removed while its refresh ran: nothing to report.
    bool abandoned = false;
};

// Told once, when the refresh it waits for ends. `first` is true for the
// one that started the refresh, which reports its failure.
using TokenWaiter = std::function<void(const TokenAnswer& answer, bool first)>;

// Waits for the refresh of the account that is running, or starts one with
// the account's "rtoken" (none is started without one: false, and the
// waiter is not kept). True when the waiter will be told.
bool awaitTokenRefresh(long service, const objc::Ref<foundation::NSDictionary>& account, TokenWaiter waiter);

// The account is gone (signed out or deleted): its running refresh, if
// any, ends now for those waiting, abandoned, and its answer is dropped.
void abandonTokenRefresh(const foundation::NSDictionary* account);

// True while a refresh of that account record runs.
bool isRefreshingTokens(const foundation::NSDictionary* account);

// How many refreshes have ended so far, of any account. A request notes it
// when sent, so that a refusal can tell what ended while it was on its way.
std::uint64_t endedTokenRefreshes();

// True when the last refresh of that account record failed and ended after
// `mark` (a count noted by endedTokenRefreshes): a request sent before then
// shares that failure, which the request that asked for it has reported.
bool refreshFailedSince(const foundation::NSDictionary* account, std::uint64_t mark);

// The body of the refresh request of a service for a refresh token, each
// value percent-encoded.
std::string refreshRequestBody(long service, const std::string& refreshToken);

// True when a request's failure says that the service refused its
// credentials: a 401, or no answer with the connection's
// authentication-cancelled error. A lost connection or a time-out is not.
bool credentialsRefused(long status, const foundation::NSError* error);

}  // namespace bl

#pragma once
// The requests of uploads and of their folders and links, sent with an
// account's token: a refused token waits for the account's one refresh
// (token_refresh.h) and the request goes again once, with the renewed
// tokens stored in the account record and saved. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/collections.h"
#include "foundation/error.h"
#include "foundation/http/url_connection.h"

namespace bl {

struct UploadAnswer {
    long status = 0;  // 0 without an answer
    std::string body;
    objc::Ref<foundation::NSHTTPURLResponse> response;
    objc::Ref<foundation::NSError> error;  // the connection's, without an answer
    // The account's credentials could not be renewed; when `reported`, the
    // alert has been shown already (by the request that asked for the
    // refresh, or here).
    bool refused = false;
    bool reported = false;

    // The body as parsed JSON; nil when it is none.
    objc::Value json() const;
    std::string header(const char* name) const;
};

// True for a connection that went away or stalled: what the service got
// may be kept, and nothing says the token was refused.
bool isDroppedConnection(const foundation::NSError* error);

class UploadSender : public std::enable_shared_from_this<UploadSender> {
public:
    using Done = std::function<void(const UploadAnswer&)>;
    using Sent = std::function<void(std::uint64_t sentSoFar, std::uint64_t expected)>;

    // A quiet sender shows no alert when the account's refresh fails; its
    // caller tells of the failure.
    UploadSender(long service, objc::Ref<foundation::NSDictionary> account, std::function<void()> saveTokens,
                 bool quiet = false);

    // Sends `request` with the account's token. `done` runs once unless the
    // sender is stopped first.
    void send(objc::Ref<foundation::NSMutableURLRequest> request, Done done, Sent sent = {});
    // Stops the request on its way or waiting for a refresh; no `done`.
    void stop();

    long service() const { return service_; }
    const objc::Ref<foundation::NSDictionary>& account() const { return account_; }
    std::string token() const;

private:
    void attempt(objc::Ref<foundation::NSMutableURLRequest> request, Done done, Sent sent, bool again);
    void answered(const objc::Ref<foundation::NSMutableURLRequest>& request, const Done& done, const Sent& sent,
                  bool again, const std::string& sentToken, std::uint64_t mark, UploadAnswer answer);
    void storeTokens(const objc::Ref<foundation::NSDictionary>& tokens);

    long service_;
    objc::Ref<foundation::NSDictionary> account_;
    std::function<void()> saveTokens_;
    bool quiet_;
    objc::Ref<foundation::NSURLConnection> running_;
    std::uint64_t generation_ = 0;  // a stop makes every answer on its way stale
};

}  // namespace bl

#pragma once
// HTTP transfers on libcurl, driven from the main run loop.
//
// Two ways to send a request:
//  - NSURLConnection::sendAsynchronousRequest: the whole answer in memory,
//    the completion run on the main queue with (response, body, error).
//    The response is null (status 0) when no HTTP answer came. A request
//    that carries a bearer token and is answered 401 also completes with no
//    response and the error NSURLErrorUserCancelledAuthentication: callers
//    see a refused access token as status 0 and offer a token refresh; the
//    body of the 401 is still handed over.
//  - a streaming connection: response, data blocks, finish or failure, one
//    after another on the main run loop, to a delegate by message send
//    (connection:didReceiveResponse:, connection:didReceiveData:,
//    connectionDidFinishLoading:, connection:didFailWithError:) or to C++
//    handlers. Blocks are delivered as they arrive and the transfer pauses
//    while its undelivered data is large, so memory stays flat whatever the
//    size. A streaming connection reports every status as it is (401 too).
//
// A request body may be a file range (NSMutableURLRequest::setHTTPBodyFile):
// it is read from the disk as it goes out, for any method, and the bytes
// sent so far are told to the `sent` handler or to the delegate's
// connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:
// at most a few times a second, and once more when all have gone. A file
// that cannot be read fails the connection with the file's error.
//
// Redirects are followed unless the delegate answers
// connection:willSendRequest:redirectResponse: (or a C++ redirect handler is
// set): then it is asked for each one and returns the request to follow, or
// nil to receive the redirect answer itself. Credentials (the Authorization
// header, a body) never go from https to http: a followed downgrade of such
// a request is refused, and a proposed one comes without them.
//
// Certificates are always checked; setExtraCAFile adds one trusted CA file
// (BRIMLET_CA_FILE in the environment does the same). The request's
// timeoutInterval bounds the connection set-up and any stall of the answer.
// Only http and https addresses are accepted.
//
// Every transfer counts as outside work of the main run loop until its last
// callback has run, so RunLoop::runUntilIdle() waits for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/http/url_error.h"
#include "foundation/http/url_request.h"
#include "foundation/http/url_response.h"

namespace foundation {

using CompletionHandler =
    std::function<void(const Ref<NSHTTPURLResponse>& response, const Ref<NSData>& data, const Ref<NSError>& error)>;

struct ConnectionHandlers {
    std::function<void(const Ref<NSHTTPURLResponse>&)> response;
    std::function<void(std::string_view block)> data;  // the block is valid during the call
    std::function<void()> finish;
    std::function<void(const Ref<NSError>&)> failure;
    // Optional: body bytes sent so far, of `expected`.
    std::function<void(std::uint64_t sentSoFar, std::uint64_t expected)> sent;
    // Optional: return the request to follow, or null to stop at the redirect.
    std::function<Ref<NSURLRequest>(const Ref<NSURLRequest>& next, const Ref<NSHTTPURLResponse>& redirect)> redirect;
};

// Whether sendAsynchronousRequest follows redirects or hands the redirect
// answer to the completion (for requests whose body holds secrets).
enum class Redirects { Follow, None };

// Status of an answer; 0 when there is none.
inline long statusOf(const Ref<NSHTTPURLResponse>& r) { return r ? r->statusCode() : 0; }

// scheme://authority of an address, scheme and host lower-cased; empty
// when it has no scheme. Credentials go only where this is the same.
std::string originOf(const std::string& url);

void setExtraCAFile(const std::string& path);  // empty: none
std::string extraCAFile();

class NSURLConnection : public objc::NSObject {
public:
    NSURLConnection();
    ~NSURLConnection() override;

    // `initWithRequest:delegate:` (starts at once, as the platform does) and
    // `initWithRequest:delegate:startImmediately:`.
    static Ref<NSURLConnection> create(const Ref<NSURLRequest>& request, const Value& delegate,
                                       bool startImmediately = true);
    // The C++ streaming connection, started.
    static Ref<NSURLConnection> stream(const Ref<NSURLRequest>& request, ConnectionHandlers handlers);
    // `sendAsynchronousRequest:queue:completionHandler:` with the main queue.
    static void sendAsynchronousRequest(const Ref<NSURLRequest>& request, CompletionHandler completion,
                                        Redirects redirects = Redirects::Follow);
    // Requests of sendAsynchronousRequest whose completion has not yet run;
    // streaming connections are not counted, however long they run.
    static int asynchronousRequestsInFlight();

    // For subclasses and `init...` bindings: set up without starting.
    void initWithRequest(const Ref<NSURLRequest>& request, const Value& delegate);
    void setHandlers(ConnectionHandlers handlers);

    // Starts the transfer; later calls do nothing. Callable from any thread.
    void start();
    // Stops the transfer; no callback follows. Main thread.
    void cancel();

    Ref<NSURLRequest> originalRequest() const { return original_; }
    Ref<NSURLRequest> currentRequest() const { return current_; }
    bool isFinished() const;

    struct Transfer;  // engine state, private to the implementation

private:
    friend class TransferEngine;
    Ref<NSURLRequest> original_;
    Ref<NSURLRequest> current_;
    Value delegate_;  // kept until the end, as the platform does
    std::shared_ptr<ConnectionHandlers> handlers_;
    std::unique_ptr<Transfer> transfer_;
};

void registerHTTPClasses();

}  // namespace foundation

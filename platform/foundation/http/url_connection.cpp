/*
 * Runs HTTP transfers for NSURLConnection on the main run loop, through one libcurl multi handle.
 * Starting a connection queues it; the loop's source then calls poll, which attaches queued
 * connections, lets curl work and delivers what came in. curl's callbacks only record data in the
 * connection's Transfer, and handlers or delegate are called later from deliver, so they may
 * cancel the connection without freeing a handle that curl is using. A connection that finishes or
 * fails is retired before its last callback. sendAsynchronousRequest is built on top and gathers
 * an answer for one completion call.
 */
#include "foundation/http/url_connection.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/http/header_reader.h"
#include "foundation/run_loop.h"
#include "objc/runtime.h"

namespace foundation {

namespace {

// Counts requests of sendAsynchronousRequest that still have a handler or block able to complete
// them. Atomic, since it can be read and changed on different threads.
std::atomic<int> asyncInFlight{0};

// Counts by its lifetime: one object is one request. Copying is forbidden because a copy would
// lower the count without having raised it.
struct InFlightRequest {
    InFlightRequest() { ++asyncInFlight; }
    ~InFlightRequest() { --asyncInFlight; }
    InFlightRequest(const InFlightRequest&) = delete;
    InFlightRequest& operator=(const InFlightRequest&) = delete;
};

// Undelivered bytes at which a transfer pauses until the loop catches up.
constexpr std::size_t kPauseAt = 1u << 20;
// Applies to redirects that curl follows and, in deliver, to those offered to a handler or
// delegate.
constexpr long kMaxRedirects = 16;
constexpr long kBufferSize = 256 * 1024;
// What a body is given room for up front: at most this much on the word of
// a Content-Length, and this much past its end. A folder's listing of a
// hundred thousand entries fits (some 75 MB where each entry carries every
// field a service has); a server that announces more than it sends holds
// no more than this, and a larger body grows as it comes.
constexpr std::uint64_t kReserveAtMost = 128u << 20;
constexpr std::size_t kReadAhead = 64;
// The least time between two reports of the bytes sent.
constexpr std::chrono::milliseconds kSentReportGap{250};

std::mutex gCAMutex;
std::string gCAFile;
// Tells "set to nothing" from "never set": an empty path given to setExtraCAFile also switches the
// environment variable off.
bool gCASet = false;

bool isRedirectStatus(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// Several curl codes share one error, for instance all the ways a connection can break off. Codes
// without a case keep curl's own text, so the cause is not lost.
Ref<NSError> errorFor(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return makeURLError(NSURLErrorTimedOut, "The request timed out.");
        case CURLE_COULDNT_CONNECT:
            return makeURLError(NSURLErrorCannotConnectToHost, "Could not connect to the server.");
        case CURLE_COULDNT_RESOLVE_HOST:
            return makeURLError(NSURLErrorCannotFindHost, "A server with the specified hostname could not be found.");
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return makeURLError(NSURLErrorServerCertificateUntrusted, "The certificate for this server is invalid.");
        case CURLE_SSL_CONNECT_ERROR:
            return makeURLError(NSURLErrorSecureConnectionFailed,
                                "An SSL error has occurred and a secure connection to the server cannot be made.");
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return makeURLError(NSURLErrorNetworkConnectionLost, "The network connection was lost.");
        case CURLE_TOO_MANY_REDIRECTS:
            return makeURLError(NSURLErrorHTTPTooManyRedirects, "Too many HTTP redirects.");
        case CURLE_URL_MALFORMAT:
            return makeURLError(NSURLErrorBadURL, "Bad URL.");
        case CURLE_UNSUPPORTED_PROTOCOL:
            return makeURLError(NSURLErrorUnsupportedURL, "Unsupported URL.");
        default:
            return makeURLError(NSURLErrorUnknown, std::string("HTTP transfer failed: ") + curl_easy_strerror(code));
    }
}

// An Authorization field with an empty value counts as none.
bool carriesCredentials(const NSURLRequest& req) {
    return !req.valueForHTTPHeaderField("Authorization").empty() || req.hasBody();
}

// Whatever is not https counts as a step down, but only when coming from https.
bool isDowngrade(const std::string& from, const std::string& to) {
    return startsWithIgnoringCase(from, "https://") && !startsWithIgnoringCase(to, "https://");
}

}  // namespace

// Scheme, host and port in lower case, up to the first "/", "?" or "#". The comparison is by text,
// so a default port written out differs from one left out. Text without "://" gives an empty
// origin.
std::string originOf(const std::string& url) {
    auto p = url.find("://");
    if (p == std::string::npos) return {};
    auto end = url.find_first_of("/?#", p + 3);
    std::string o = url.substr(0, end);
    std::transform(o.begin(), o.end(), o.begin(), [](unsigned char c) { return std::tolower(c); });
    return o;
}

void setExtraCAFile(const std::string& path) {
    std::lock_guard<std::mutex> g(gCAMutex);
    gCAFile = path;
    gCASet = true;
}

std::string extraCAFile() {
    std::lock_guard<std::mutex> g(gCAMutex);
    if (gCASet) return gCAFile;
    const char* env = std::getenv("BRIMLET_CA_FILE");
    return env ? env : "";
}

// All that one connection needs while it runs. The state goes from Idle through Queued and Running
// to Done, or straight from Idle or Queued to Done when cancelled, and does not leave Done. curl's
// callbacks fill the fields and deliver empties them.
struct NSURLConnection::Transfer {
    enum class State { Idle, Queued, Running, Done };
    State state = State::Idle;
    CURL* easy = nullptr;
    // curl keeps using this list during the transfer, so it is freed only after the easy handle.
    curl_slist* headerList = nullptr;
    bool manualRedirects = false;
    // Not cleared by resetAnswer, so the limit covers the whole chain and not one hop.
    int redirects = 0;
    // Read by the callbacks for body data, file reads and progress, which then make curl stop.
    bool cancelled = false;
    bool outside = false;  // holds a count of outside work
    // A failure met while setting up. It waits here for deliver, so that it reaches the caller
    // like other failures and not from inside attach.
    Ref<NSError> setupError;

    // A body read from a file as it goes; the descriptor is this attempt's.
    std::shared_ptr<const HTTPFileBody> bodyFile;
    int bodyFd = -1;
    std::uint64_t readAt = 0;  // the body's next byte to hand over
    std::uint64_t sent = 0;    // as the transfer counts it
    std::uint64_t reportedSent = 0;
    std::chrono::steady_clock::time_point lastSentReport{};
    int bodySocket = -1;  // the connection the body goes on (a fresh one)

    long status = 0;
    HTTPHeaderReader header;
    Ref<NSError> answerError;  // an answer refused as it came in
    // The final header block is in and `response` is built. A new status line clears it again.
    bool headersDone = false;
    bool responseDelivered = false;
    Ref<NSHTTPURLResponse> response;
    // Body bytes received but not yet delivered: onData appends, deliver takes them all at once.
    std::string pending;
    bool paused = false;
    // `result` means something only once this is set.
    bool curlDone = false;
    CURLcode result = CURLE_OK;

    // Run by attach for the first request and again after each redirect followed here. Fields that
    // belong to the connection as a whole, such as redirects, cancelled and outside, are left
    // alone.
    void resetAnswer() {
        status = 0;
        header = HTTPHeaderReader();
        answerError = nullptr;
        headersDone = responseDelivered = paused = curlDone = false;
        response = nullptr;
        pending.clear();
        result = CURLE_OK;
        readAt = sent = reportedSent = 0;
        lastSentReport = {};
        bodySocket = -1;
    }
};

// Owns the multi handle and the lists of connections. A connection is referenced from incoming_
// while it waits and from active_ while it runs, which keeps the raw pointers given to curl valid.
class TransferEngine {
public:
    // Never destroyed, so no connection can outlive the engine while the process exits.
    static TransferEngine& shared() {
        static TransferEngine* e = new TransferEngine();  // lives for the process
        return *e;
    }
    void enqueue(NSURLConnection* c);
    void cancel(NSURLConnection* c);

private:
    TransferEngine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
    }
    bool poll(double maxWait);
    void attach(NSURLConnection* c);
    void readMessages();
    bool deliverAll();
    bool deliver(NSURLConnection* c);
    void restart(NSURLConnection* c, const Ref<NSURLRequest>& next);
    void detachEasy(NSURLConnection::Transfer& t);
    // Ends a connection: no callback after this. Releases its hold on the loop.
    void retire(NSURLConnection* c);
    void succeed(NSURLConnection* c);
    void fail(NSURLConnection* c, const Ref<NSError>& error);
    Ref<NSURLRequest> redirectedRequest(NSURLConnection* c, const std::string& target);

    static size_t onHeader(char* buf, size_t size, size_t n, void* self);
    static size_t onData(char* buf, size_t size, size_t n, void* self);
    static size_t onRead(char* buf, size_t size, size_t n, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sentNow);
    static int onSocket(void* self, curl_socket_t fd, curlsocktype purpose);
    bool setUpFileBody(NSURLConnection::Transfer& t, CURL* e, const NSURLRequest& req);
    void reportSent(NSURLConnection* c, bool atEnd);

    CURLM* multi_;
    std::mutex mutex_;  // incoming_ and source_
    std::vector<Ref<NSURLConnection>> incoming_;
    // 0 means that no source is registered with the loop.
    std::uint64_t source_ = 0;
    std::vector<Ref<NSURLConnection>> active_;  // main thread only
    // Set during poll. A callback may run the loop again, and curl must not be entered a second
    // time from within.
    bool polling_ = false;
};

// Queues the connection; curl is set up later, in poll. Only an Idle connection that was not
// cancelled is taken, so a second start() does nothing.
void TransferEngine::enqueue(NSURLConnection* c) {
    RunLoop& loop = RunLoop::main();
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto& t = *c->transfer_;
        if (t.state != NSURLConnection::Transfer::State::Idle || t.cancelled) return;
        t.state = NSURLConnection::Transfer::State::Queued;
        t.outside = true;
        // Matched by endOutsideWork in retire; the `outside` flag records that the count is held.
        loop.beginOutsideWork();
        incoming_.emplace_back(c);
        // The source comes with the first connection and poll removes it after the last. Both
        // happen under mutex_, so a connection queued at that moment cannot be left without a
        // source.
        if (!source_) source_ = loop.addSource([this](double maxWait) { return poll(maxWait); });
    }
    // Cuts short a curl_multi_poll in progress, so the new connection need not wait for its
    // time-out.
    curl_multi_wakeup(multi_);
    if (!loop.isMainThread()) loop.post([] {});  // wake a loop that sleeps without polling
}

// Neither finish nor failure is called after this. A queued connection is taken off the queue and
// a running one is detached from curl. One never started goes to Done as well, so a later start()
// has no effect.
void TransferEngine::cancel(NSURLConnection* c) {
    auto& t = *c->transfer_;
    using S = NSURLConnection::Transfer::State;
    if (t.state == S::Done) return;
    t.cancelled = true;
    if (t.state == S::Queued) {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = std::find_if(incoming_.begin(), incoming_.end(), [c](const auto& r) { return r.get() == c; });
        if (it != incoming_.end()) {
            Ref<NSURLConnection> keep = *it;
            incoming_.erase(it);
        }
    }
    if (t.state != S::Idle) retire(c);
    else t.state = S::Done;
}

// The easy handle goes first, because curl may use the header list and the body's descriptor until
// then. Each field is reset as it is released, so a second call finds nothing to do.
void TransferEngine::detachEasy(NSURLConnection::Transfer& t) {
    if (t.easy) {
        curl_multi_remove_handle(multi_, t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.headerList) {
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }
    if (t.bodyFd >= 0) {
        ::close(t.bodyFd);
        t.bodyFd = -1;
    }
}

void TransferEngine::retire(NSURLConnection* c) {
    // The entry in active_ may be the last reference, and c is still used after it is erased.
    Ref<NSURLConnection> keep(c);
    auto& t = *c->transfer_;
    // Set before anything is released: deliver looks at this state after each callback to see
    // whether the connection ended meanwhile.
    t.state = NSURLConnection::Transfer::State::Done;
    detachEasy(t);
    t.pending.clear();
    // clear alone would keep the buffer for as long as someone holds the finished connection.
    t.pending.shrink_to_fit();
    auto it = std::find_if(active_.begin(), active_.end(), [c](const auto& r) { return r.get() == c; });
    if (it != active_.end()) active_.erase(it);
    // Handlers and delegate may be running right now: release them from the
    // loop, after the current callback has returned.
    std::shared_ptr<ConnectionHandlers> handlers = std::move(c->handlers_);
    Value delegate = c->delegate_;
    c->delegate_ = Value();
    if (handlers || !delegate.isNil()) dispatchMainAsync([handlers, delegate] {});
    // The flag makes sure that one begin is matched by one end.
    if (t.outside) {
        t.outside = false;
        RunLoop::main().endOutsideWork();
    }
}

// Prepares an easy handle for the current request and adds it to the multi handle. On failure it
// stores setupError and returns with the connection still in active_, where deliver finds it and
// reports the error.
void TransferEngine::attach(NSURLConnection* c) {
    auto& t = *c->transfer_;
    active_.emplace_back(c);
    t.state = NSURLConnection::Transfer::State::Running;
    t.resetAnswer();
    const NSURLRequest& req = *c->current_;
    const std::string& url = req.urlString();
    if (url.empty()) {
        t.setupError = makeURLError(NSURLErrorBadURL, "Bad URL.");
        return;
    }
    if (!startsWithIgnoringCase(url, "http://") && !startsWithIgnoringCase(url, "https://")) {
        t.setupError = makeURLError(NSURLErrorUnsupportedURL, "Unsupported URL.");
        return;
    }
    CURL* e = curl_easy_init();
    t.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Lets readMessages get from a finished handle back to its connection.
    curl_easy_setopt(e, CURLOPT_PRIVATE, c);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &TransferEngine::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, c);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &TransferEngine::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, c);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request with credentials that libcurl follows may not step down to
    // http: it would carry the body (and the header) in the clear.
    const bool secureWithCredentials = startsWithIgnoringCase(url, "https://") && carriesCredentials(req);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secureWithCredentials ? "https" : "http,https");
    // Keeps curl from using signals for its time-outs, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Brimlet/1.0");
    // Requests to the machine itself bypass a configured proxy.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

    // Redirects are handled here only if someone wants to be asked. Where handlers are set, they
    // alone decide and the delegate is not looked at.
    t.manualRedirects = c->handlers_ ? static_cast<bool>(c->handlers_->redirect)
                                     : objc::respondsTo(c->delegate_, "connection:willSendRequest:redirectResponse:");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.manualRedirects ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);

    // Certificate checking stays on whatever the settings; an extra CA file
    // only adds trust next to the system's store.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca = extraCAFile();
    // CAINFO replaces curl's default bundle, so the system's folder is named as well to keep its
    // certificates in use.
    if (!ca.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
    }

    // Limits the connection phase and, later, a stall, but not the whole transfer: a long download
    // goes on as long as bytes flow. With 2.5 seconds, connecting may take 2500 ms and a stall 3
    // s. Rounding up keeps a tiny value from becoming 0, which curl reads as its own default.
    double timeout = req.timeoutInterval() > 0 ? req.timeoutInterval() : NSURLRequest::kDefaultTimeout;
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000)));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));

    const std::string& method = req.HTTPMethod();
    Ref<NSData> body = req.HTTPBody();
    // The order matters: a file body wins over bytes and over the method. A GET with body bytes
    // skips the plain GET case and is sent like a POST under the name GET.
    if (req.HTTPBodyFile()) {
        if (!setUpFileBody(t, e, req)) {
            detachEasy(t);
            return;
        }
    } else if (method == "GET" && !body) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        const std::string bytes = body ? body->bytes() : std::string();
        // Must come before COPYPOSTFIELDS, which copies this many bytes; without it curl would
        // stop at the first NUL in the body.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, bytes.c_str());
        // Changes only the word in the request line; curl goes on treating the request as a POST.
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        // curl sends a request again by itself when a kept connection turns
        // out closed before any answer; a request that changes something
        // may have been carried out already (a refresh token works once).
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    }
    for (const auto& [k, v] : req.headers()) {
        // "Name;" is how curl is told to send a field with no value; "Name:" would suppress the
        // field instead.
        std::string line = v.empty() ? k + ";" : k + ": " + v;
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // Suppresses the Expect field that curl may add to requests with a body, which would hold the
    // body back until the server answers or a wait runs out.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
        t.setupError = makeURLError(NSURLErrorUnknown, "The transfer could not be started.");
        detachEasy(t);
    }
}

// Sets the request up so that the body is read from disk while it is sent. On false, setupError
// holds the reason and the caller releases the handle.
bool TransferEngine::setUpFileBody(NSURLConnection::Transfer& t, CURL* e, const NSURLRequest& req) {
    t.bodyFile = req.HTTPBodyFile();
    const HTTPFileBody& b = *t.bodyFile;
    t.bodyFd = ::open(b.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (t.bodyFd < 0) {
        t.setupError = makePosixError(errno, b.path);
        return false;
    }
    const auto size = static_cast<curl_off_t>(b.size());
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &TransferEngine::onRead);
    // The callbacks set here are given the Transfer, while onHeader and onData are given the
    // connection. Each casts its pointer without a check, so the two must not be mixed up.
    curl_easy_setopt(e, CURLOPT_READDATA, &t);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &TransferEngine::onSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &TransferEngine::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Without this curl does not call the progress function, and neither cancelling nor counting
    // through onProgress would work.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &TransferEngine::onSocket);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &t);
    const std::string& method = req.HTTPMethod();
    // Both branches state the size, so the body goes out with a known length. Another method, such
    // as PATCH, is sent as an upload with only its name replaced.
    if (method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, size);
    } else {
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, size);
        if (method != "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // Avoids a silent second sending on a kept connection, as with bodies from memory. It also
    // means that onSocket sees the socket this body uses.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    return true;
}

// Hands over the body's next bytes: from the head, the file, the tail.
size_t TransferEngine::onRead(char* buf, size_t size, size_t n, void* self) {
    // One call serves one part at most, and a short count is fine for curl. With a head of 10
    // bytes, a range of 100 and a tail of 5, readAt 0 to 9 is in the head, 10 to 109 in the file,
    // 110 to 114 in the tail, and 115 returns 0 for the end.
    auto& t = *static_cast<NSURLConnection::Transfer*>(self);
    if (t.cancelled) return CURL_READFUNC_ABORT;
    const HTTPFileBody& b = *t.bodyFile;
    const std::uint64_t room = size * n;
    std::uint64_t at = t.readAt;
    if (at < b.head.size()) {
        const std::uint64_t k = std::min<std::uint64_t>(room, b.head.size() - at);
        std::copy_n(b.head.data() + at, k, buf);
        t.readAt += k;
        return static_cast<size_t>(k);
    }
    at -= b.head.size();
    if (at < b.length) {
        const std::uint64_t k = std::min<std::uint64_t>(room, b.length - at);
        ssize_t got;
        do {
            got = ::pread(t.bodyFd, buf, static_cast<size_t>(k), static_cast<off_t>(b.offset + at));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // A file shorter than its range would leave the request short.
            t.answerError = makePosixError(got < 0 ? errno : EIO, b.path);
            return CURL_READFUNC_ABORT;
        }
        // pread takes its place from readAt and not from the descriptor, which is why onSeek only
        // has to set readAt.
        t.readAt += static_cast<std::uint64_t>(got);
        return static_cast<size_t>(got);
    }
    at -= b.length;
    if (at >= b.tail.size()) return 0;
    const std::uint64_t k = std::min<std::uint64_t>(room, b.tail.size() - at);
    std::copy_n(b.tail.data() + at, k, buf);
    t.readAt += k;
    return static_cast<size_t>(k);
}

// A body sent again (a followed redirect, an authentication round) starts
// where curl asks.
int TransferEngine::onSeek(void* self, curl_off_t offset, int origin) {
    auto& t = *static_cast<NSURLConnection::Transfer*>(self);
    // An offset equal to the size is allowed and means that nothing is left to send.
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > t.bodyFile->size())
        return CURL_SEEKFUNC_CANTSEEK;
    t.readAt = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

int TransferEngine::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sentNow) {
    auto& t = *static_cast<NSURLConnection::Transfer*>(self);
    // curl's own count; readAt can be ahead of it by what curl has taken but not yet sent.
    if (sentNow >= 0) t.sent = static_cast<std::uint64_t>(sentNow);
    if (t.cancelled) return 1;
    // While the body goes out curl does not read: a server that hung up
    // without a reply would leave it waiting for room to send until the
    // stall time-out. Its end of the connection tells at once.
    if (!t.headersDone && t.sent < t.bodyFile->size()) {
        if (t.bodySocket != CURL_SOCKET_BAD) {
            char byte;
            // Peeking leaves the byte for curl to read, and the call does not wait. 0 means that
            // the server closed its end; -1 usually means that nothing has come yet, and 1 that a
            // reply is waiting.
            if (::recv(t.bodySocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                t.answerError = makeURLError(NSURLErrorNetworkConnectionLost, "The network connection was lost.");
                return 1;
            }
        }
    }
    return 0;
}

int TransferEngine::onSocket(void* self, curl_socket_t fd, curlsocktype purpose) {
    // Remembers the latest connection socket, so after a reconnect the check in onProgress looks
    // at the new one.
    if (purpose == CURLSOCKTYPE_IPCXN) static_cast<NSURLConnection::Transfer*>(self)->bodySocket = fd;
    return CURL_SOCKOPT_OK;
}

// Tells the handlers or delegate how much of a file body has gone out. Reports closer together
// than the gap are held back, except when the whole body is out or the transfer has ended, so the
// last count is not lost.
void TransferEngine::reportSent(NSURLConnection* c, bool atEnd) {
    auto& t = *c->transfer_;
    if (!t.bodyFile || t.sent == t.reportedSent) return;
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t expected = t.bodyFile->size();
    if (!atEnd && t.sent < expected && now - t.lastSentReport < kSentReportGap) return;
    // A body sent again after a redirect makes the count fall. The difference is then given as 0,
    // where the unsigned subtraction would wrap to a huge number.
    const std::uint64_t delta = t.sent > t.reportedSent ? t.sent - t.reportedSent : 0;
    t.reportedSent = t.sent;
    t.lastSentReport = now;
    // A copy of the pointer: the callback may cancel the connection, which empties handlers_ while
    // the function is still running.
    auto handlers = c->handlers_;
    if (handlers) {
        if (handlers->sent) handlers->sent(t.sent, expected);
    } else if (objc::respondsTo(c->delegate_,
                                "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:")) {
        objc::send(c->delegate_, "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:", Value(c),
                   static_cast<long long>(delta), static_cast<long long>(t.sent), static_cast<long long>(expected));
    }
}

size_t TransferEngine::onHeader(char* buf, size_t size, size_t n, void* self) {
    const size_t len = size * n;
    auto* c = static_cast<NSURLConnection*>(self);
    auto& t = *c->transfer_;
    using Read = HTTPHeaderReader::Read;
    const std::string_view line(buf, len);
    // A status line opens a new block, after an interim answer or a redirect that curl followed,
    // so what follows is read as header again.
    if (line.starts_with("HTTP/")) t.headersDone = false;
    else if (t.headersDone) return len;  // trailers after a chunked body
    const Read read = t.header.addLine(line);
    if (read == Read::More) {
        t.status = t.header.status();
        return len;
    }
    if (read == Read::TooLarge) {
        t.answerError = makeURLError(NSURLErrorBadServerResponse, "The server's answer has too many header fields.");
        // A count other than len makes curl end the transfer; deliver then prefers answerError to
        // curl's code.
        return 0;  // ends the transfer
    }
    if (read == Read::Interim) return len;
    // Without a Location there is nowhere to go, so such an answer is passed on as the final one.
    if (!t.manualRedirects && isRedirectStatus(t.status) && t.header.hasField("Location"))
        return len;  // curl follows it
    // The address after the redirects curl followed, so the response names where the answer really
    // came from.
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    // Must be read before takeHeaders moves the fields out.
    const std::int64_t length = t.header.expectedLength();
    t.response = objc::make<NSHTTPURLResponse>(effective ? effective : c->current_->urlString(), t.status,
                                               t.header.takeHeaders(), length);
    t.headersDone = true;
    return len;
}

size_t TransferEngine::onData(char* buf, size_t size, size_t n, void* self) {
    const size_t len = size * n;
    auto& t = *static_cast<NSURLConnection*>(self)->transfer_;
    // Taking fewer bytes than offered makes curl end the transfer.
    if (t.cancelled) return 0;
    // Checked before appending, so pending can pass the mark by one block at most. The refused
    // block is not lost: curl offers it again once deliver resumes the transfer.
    if (t.pending.size() >= kPauseAt) {
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t.pending.append(buf, len);
    return len;
}

// One turn of the engine, called by the main loop: attach what was queued, let curl work, deliver.
// If nothing happened and waiting is allowed, it waits for the sockets and goes round once more.
// The result says whether anything was done.
bool TransferEngine::poll(double maxWait) {
    if (polling_) return false;  // a callback runs the loop again
    polling_ = true;
    std::vector<Ref<NSURLConnection>> in;
    {
        // Only the swap is under the lock. Callbacks run further down may start connections, and
        // enqueue takes the same mutex.
        std::lock_guard<std::mutex> g(mutex_);
        in.swap(incoming_);
    }
    for (auto& c : in) attach(c.get());
    bool did = !in.empty();
    int running = 0;
    curl_multi_perform(multi_, &running);
    readMessages();
    did |= deliverAll();
    if (!did && maxWait > 0 && !active_.empty()) {
        // Rounded up, so that a wait of 0.4 ms becomes 1 ms and not a busy loop; the longest wait
        // is one second.
        int ms = static_cast<int>(std::clamp(std::ceil(maxWait * 1000), 0.0, 1000.0));
        curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
        curl_multi_perform(multi_, &running);
        readMessages();
        did |= deliverAll();
    }
    {
        // Looks at both lists under the lock that enqueue holds, so a connection queued just now
        // keeps the source alive.
        std::lock_guard<std::mutex> g(mutex_);
        if (active_.empty() && incoming_.empty() && source_) {
            RunLoop::main().removeSource(source_);
            source_ = 0;
        }
    }
    polling_ = false;
    return did;
}

// Only notes the results. Acting on them here would remove handles while curl's messages are still
// being read.
void TransferEngine::readMessages() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        NSURLConnection* c = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &c);
        if (!c) continue;
        c->transfer_->curlDone = true;
        c->transfer_->result = m->data.result;
    }
}

bool TransferEngine::deliverAll() {
    bool did = false;
    // Callbacks can end connections or restart them and so change active_ during the loop. The
    // copy keeps the iteration valid and the connections alive, and deliver skips those no longer
    // running.
    std::vector<Ref<NSURLConnection>> snapshot = active_;
    for (auto& c : snapshot) did |= deliver(c.get());
    return did;
}

// Builds the request to propose for a redirect. 303 turns any method into GET, 301 and 302 only a
// POST, while 307 and 308 keep method and body.
Ref<NSURLRequest> TransferEngine::redirectedRequest(NSURLConnection* c, const std::string& target) {
    auto& t = *c->transfer_;
    auto next = NSMutableURLRequest::copyOf(*c->current_);
    bool toGet = t.status == 303 || ((t.status == 301 || t.status == 302) && next->HTTPMethod() == "POST");
    if (toGet) {
        next->setHTTPMethod("GET");
        next->setHTTPBody(nullptr);
        next->setValueForHTTPHeaderField("", "Content-Type");
    }
    // Credentials stay with the server they were meant for, and never
    // leave https.
    if (originOf(target) != originOf(c->current_->urlString())) next->setValueForHTTPHeaderField("", "Authorization");
    // Reached with a body mainly for 307 and 308, which would otherwise repeat it over a plain
    // connection.
    if (isDowngrade(c->current_->urlString(), target) && next->hasBody()) {
        next->setHTTPMethod("GET");
        next->setHTTPBody(nullptr);
        next->setValueForHTTPHeaderField("", "Content-Type");
    }
    next->setURL(Value(target));
    return next;
}

// Goes on with another request under the same connection object. The old entry leaves active_
// because attach adds a new one, and keep holds the connection in between.
void TransferEngine::restart(NSURLConnection* c, const Ref<NSURLRequest>& next) {
    auto& t = *c->transfer_;
    detachEasy(t);
    c->current_ = next;
    auto it = std::find_if(active_.begin(), active_.end(), [c](const auto& r) { return r.get() == c; });
    Ref<NSURLConnection> keep(c);
    if (it != active_.end()) active_.erase(it);
    attach(c);
}

// Passes on what the callbacks recorded, in a fixed order: bytes sent, redirect, response, data,
// end. Each callback may cancel the connection, so the state is checked after each one before t is
// used further. Returns whether there was something to do.
bool TransferEngine::deliver(NSURLConnection* c) {
    auto& t = *c->transfer_;
    using S = NSURLConnection::Transfer::State;
    if (t.state != S::Running) return false;
    if (t.setupError) {
        fail(c, t.setupError);
        return true;
    }
    bool did = false;
    reportSent(c, t.curlDone);
    if (t.state != S::Running) return true;
    // Copies, because retire empties the members if a callback cancels.
    auto handlers = c->handlers_;
    Value delegate = c->delegate_;
    if (t.headersDone && !t.responseDelivered) {
        did = true;
        if (t.manualRedirects && isRedirectStatus(t.status)) {
            char* target = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &target);
            if (target && *target) {
                // Sixteen redirects are offered; the seventeenth fails the connection.
                if (++t.redirects > kMaxRedirects) {
                    fail(c, errorFor(CURLE_TOO_MANY_REDIRECTS));
                    return true;
                }
                Ref<NSURLRequest> proposed = redirectedRequest(c, target);
                Ref<NSURLRequest> chosen;
                if (handlers) {
                    // Needs no test for an empty function: with handlers, manualRedirects is set
                    // only if redirect is.
                    chosen = handlers->redirect(proposed, t.response);
                } else {
                    chosen = objc::send(delegate, "connection:willSendRequest:redirectResponse:", Value(c),
                                        Value(proposed), Value(t.response))
                                 .ref<NSURLRequest>();
                }
                if (t.state != S::Running) return true;
                // No request chosen means that the redirect is not followed; its own answer is
                // then delivered below like an ordinary response.
                if (chosen) {
                    restart(c, chosen);
                    // t already describes the new transfer here, so nothing below may run on it.
                    return true;
                }
            }
        }
        t.responseDelivered = true;
        if (handlers) {
            if (handlers->response) handlers->response(t.response);
        } else if (objc::respondsTo(delegate, "connection:didReceiveResponse:")) {
            objc::send(delegate, "connection:didReceiveResponse:", Value(c), Value(t.response));
        }
        if (t.state != S::Running) return true;
    }
    if (t.responseDelivered && !t.pending.empty()) {
        did = true;
        std::string block;
        // Swapping empties pending before the callback runs, so the block cannot be delivered
        // twice.
        block.swap(t.pending);
        if (handlers) {
            if (handlers->data) handlers->data(block);
        } else if (objc::respondsTo(delegate, "connection:didReceiveData:")) {
            objc::send(delegate, "connection:didReceiveData:", Value(c), Value(NSData::create(std::move(block))));
        }
        if (t.state != S::Running) return true;
        // Keeps only a buffer of at least 512 KiB, and only while pending is empty, so that no
        // waiting bytes are swapped away.
        if (block.capacity() >= kPauseAt / 2 && t.pending.empty()) {
            block.clear();
            t.pending.swap(block);  // reuse the buffer for the next blocks
        }
    }
    // Comes after the delivery above, so that curl finds room again in pending.
    if (t.paused && t.easy) {
        t.paused = false;
        did = true;
        curl_easy_pause(t.easy, CURLPAUSE_CONT);  // may append to pending at once
    }
    // Resuming may have added bytes or paused again; the end then waits for a later turn, after
    // the last data.
    if (t.curlDone && t.pending.empty() && !t.paused) {
        did = true;
        // curl can report success without a final header block having been built; that ends as a
        // failure, not as an empty success.
        if (t.result == CURLE_OK && t.response) {
            if (!t.responseDelivered) return did;  // delivered on the next turn
            succeed(c);
        } else {
            // answerError goes first: when a callback stopped the transfer, curl's code only says
            // that it was stopped, not why.
            fail(c, t.answerError          ? t.answerError
                    : t.result == CURLE_OK ? makeURLError(NSURLErrorUnknown, "No answer.")
                                           : errorFor(t.result));
        }
    }
    return did;
}

// Retires the connection before the callback, so isFinished() is already true inside it. Handlers
// and delegate are copied beforehand because retire empties them.
void TransferEngine::succeed(NSURLConnection* c) {
    Ref<NSURLConnection> keep(c);
    auto handlers = c->handlers_;
    Value delegate = c->delegate_;
    retire(c);
    if (handlers) {
        if (handlers->finish) handlers->finish();
    } else if (objc::respondsTo(delegate, "connectionDidFinishLoading:")) {
        objc::send(delegate, "connectionDidFinishLoading:", Value(c));
    }
}

// Same order as succeed: copy, retire, then call, so that the last callback finds the connection
// ended.
void TransferEngine::fail(NSURLConnection* c, const Ref<NSError>& error) {
    Ref<NSURLConnection> keep(c);
    auto handlers = c->handlers_;
    Value delegate = c->delegate_;
    retire(c);
    if (handlers) {
        if (handlers->failure) handlers->failure(error);
    } else if (objc::respondsTo(delegate, "connection:didFailWithError:")) {
        objc::send(delegate, "connection:didFailWithError:", Value(c), Value(error));
    }
}

// --- NSURLConnection ---

NSURLConnection::NSURLConnection() : transfer_(std::make_unique<Transfer>()) {}

NSURLConnection::~NSURLConnection() {
    if (transfer_ && transfer_->easy) {
        // Only reached if the engine never held it (it retains running ones).
        curl_easy_cleanup(transfer_->easy);
    }
}

// The transfer works on a copy, and redirects replace that copy, while original_ stays the object
// the caller gave. A null request is replaced by an empty one, as attach uses current_ without a
// check.
void NSURLConnection::initWithRequest(const Ref<NSURLRequest>& request, const Value& delegate) {
    original_ = request;
    current_ = request ? Ref<NSURLRequest>(NSMutableURLRequest::copyOf(*request))
                       : Ref<NSURLRequest>(objc::make<NSURLRequest>());
    delegate_ = delegate;
}

// Once set, handlers take the place of the delegate for every callback, even those they leave
// empty.
void NSURLConnection::setHandlers(ConnectionHandlers handlers) {
    handlers_ = std::make_shared<ConnectionHandlers>(std::move(handlers));
}

Ref<NSURLConnection> NSURLConnection::create(const Ref<NSURLRequest>& request, const Value& delegate,
                                             bool startImmediately) {
    auto c = objc::make<NSURLConnection>();
    c->initWithRequest(request, delegate);
    if (startImmediately) c->start();
    return c;
}

Ref<NSURLConnection> NSURLConnection::stream(const Ref<NSURLRequest>& request, ConnectionHandlers handlers) {
    auto c = objc::make<NSURLConnection>();
    // Handlers go in before the start: called off the main thread, the loop could otherwise attach
    // the connection before they are there.
    c->initWithRequest(request, Value());
    c->setHandlers(std::move(handlers));
    c->start();
    return c;
}

// Collects the whole answer and calls completion once, from a block posted to the main thread.
// After a failure, response and data are both null.
void NSURLConnection::sendAsynchronousRequest(const Ref<NSURLRequest>& request, CompletionHandler completion,
                                              Redirects redirects) {
    struct Answer {
        Ref<NSHTTPURLResponse> response;
        std::string body;
    };
    auto answer = std::make_shared<Answer>();
    // Held by every handler and block that may still complete the request,
    // so the count drops on each way out.
    auto pending = std::make_shared<InFlightRequest>();
    const bool bearer = request && startsWithIgnoringCase(request->valueForHTTPHeaderField("Authorization"), "Bearer ");
    // Shared because the finish and failure handlers and the blocks they post all refer to the one
    // completion.
    auto done = std::make_shared<CompletionHandler>(std::move(completion));
    ConnectionHandlers h;
    h.response = [answer](const Ref<NSHTTPURLResponse>& r) {
        answer->response = r;
        // A body of announced length in one allocation, with room past its
        // end for a reader that reads ahead (a JSON parser's padding): a
        // large reply is then neither grown by copies nor copied once more.
        const std::int64_t length = r ? r->expectedContentLength() : -1;
        // An announced length of 1000 reserves 1064 bytes. An unknown length, or one above the
        // limit, reserves nothing and the body grows as it arrives.
        if (length > 0 && static_cast<std::uint64_t>(length) <= kReserveAtMost)
            answer->body.reserve(static_cast<std::size_t>(length) + kReadAhead);
    };
    h.data = [answer](std::string_view block) { answer->body.append(block); };
    h.finish = [answer, done, bearer, pending] {
        Ref<NSHTTPURLResponse> response = answer->response;
        Ref<NSError> error;
        if (bearer && statusOf(response) == 401) {
            // The listing and link code offer a token refresh on status 0.
            response = nullptr;
            error = makeURLError(NSURLErrorUserCancelledAuthentication, "The server refused the access token.");
        }
        auto data = NSData::create(std::move(answer->body));
        // The block holds the pending token as well, so the request still counts as in flight
        // until the completion has run.
        dispatchMainAsync([done, response, data, error, pending] { (*done)(response, data, error); });
    };
    h.failure = [done, pending](const Ref<NSError>& error) {
        dispatchMainAsync([done, error, pending] { (*done)(nullptr, nullptr, error); });
    };
    // Returning no request makes deliver hand over the redirect's own answer.
    if (redirects == Redirects::None)
        h.redirect = [](const Ref<NSURLRequest>&, const Ref<NSHTTPURLResponse>&) { return Ref<NSURLRequest>(); };
    // The returned reference can be dropped, as the engine holds the connection until it ends.
    stream(request, std::move(h));
}

int NSURLConnection::asynchronousRequestsInFlight() { return asyncInFlight.load(); }

void NSURLConnection::start() {
    if (!current_) current_ = objc::make<NSURLRequest>();
    TransferEngine::shared().enqueue(this);
}

void NSURLConnection::cancel() { TransferEngine::shared().cancel(this); }

// Also true after a failure or a cancel, so it does not mean success.
bool NSURLConnection::isFinished() const { return transfer_->state == Transfer::State::Done; }

}  // namespace foundation

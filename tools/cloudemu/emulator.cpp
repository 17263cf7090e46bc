#include "cloudemu/emulator.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"
#include "cloudemu/service_routes.h"

namespace cloudemu {

namespace {

constexpr std::size_t kLogLimit = 4096;

// Seeds a new generator on each call, so two runs do not share credentials.
std::string randomText(std::size_t n) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937_64 rng{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the closing NUL: 36 characters give sizeof 37, so
    // the last valid index is 35.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[pick(rng)];
    return s;
}

std::string reasonPhrase(int status) {
    static const std::pair<int, const char*> phrases[] = {{400, "Bad Request"},
                                                          {401, "Unauthorized"},
                                                          {403, "Forbidden"},
                                                          {404, "Not Found"},
                                                          {409, "Conflict"},
                                                          {413, "Payload Too Large"},
                                                          {416, "Range Not Satisfiable"},
                                                          {429, "Too Many Requests"},
                                                          {500, "Internal Server Error"},
                                                          {502, "Bad Gateway"},
                                                          {503, "Service Unavailable"},
                                                          {504, "Gateway Timeout"}};
    for (auto& [code, phrase] : phrases)
        if (code == status) return phrase;
    return status >= 500 ? "Internal Server Error" : "Request Failed";
}

}  // namespace

const bl::ServiceIdentity& serviceRow(int service) {
    const bl::ServiceIdentity* row = bl::serviceIdentity(service);
    if (!row) throw std::out_of_range("no service has index " + std::to_string(service));
    return *row;
}

Emulator::Emulator(Options options) : options_(std::move(options)) {
    for (const bl::ServiceIdentity& row : bl::kServices) {
        // No built-in credentials: each run makes its own unless given.
        ClientCredentials& c = options_.clients[row.index];
        if (c.id.empty()) c.id = std::string(row.word) + "-" + randomText(12);
        if (c.secret.empty()) c.secret = randomText(24);
    }
    throttle_ = options_.throttleBytesPerSecond;
    uploadThrottle_ = options_.uploadThrottleBytesPerSecond;
    chunked_ = options_.chunkedContent;
    impl_ = std::make_unique<Impl>(*this, options_.root);
    impl_->tokens.setLifetime(options_.tokenLifetime);
    impl_->tokens.setDropboxExpires(options_.dropboxTokensExpire);
}

Emulator::~Emulator() { stop(); }

foundation::Result<void> Emulator::start(int port, const TLSFiles* tls) {
    using foundation::Failure;
    if (running_) return {};
    if (std::string problem = bindRoutes(builtinRoutes(), impl_->routes); !problem.empty())
        return Failure{"cannot start the cloud emulator", problem};
    if (tls) {
        auto s = std::make_unique<httplib::SSLServer>(tls->certFile.c_str(), tls->keyFile.c_str());
        if (!s->is_valid())
            return Failure{"cannot start the cloud emulator", "the certificate or key could not be loaded"};
        impl_->server = std::move(s);
        tls_ = true;
        tlsFiles_ = *tls;
    } else {
        impl_->server = std::make_unique<httplib::Server>();
        tls_ = false;
        tlsFiles_.reset();
    }
    auto& srv = *impl_->server;
    srv.set_keep_alive_timeout(1);
    srv.set_read_timeout(10);
    srv.set_write_timeout(30);
    // Bodies are read by the handlers: uploads stream to disk, every other
    // body has its own cap (upload_dispatch.cpp).
    srv.set_payload_max_length(std::numeric_limits<std::size_t>::max());
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        impl_->handleWithBody(req, res, reader);
    };
    srv.Get(".*", handler);
    srv.Options(".*", handler);
    srv.Post(".*", withBody);
    srv.Put(".*", withBody);
    srv.Delete(".*", withBody);
    srv.set_expect_100_continue_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return impl_->expectContinue(req, res); });
    // Loopback only.
    int bound = port == 0 ? srv.bind_to_any_port("127.0.0.1") : (srv.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        impl_->server.reset();
        return Failure{"cannot start the cloud emulator", "cannot listen on 127.0.0.1:" + std::to_string(port)};
    }
    port_ = bound;
    impl_->stopping = false;
    running_ = true;
    thread_ = std::thread([this] { impl_->server->listen_after_bind(); });
    // A stop before the server runs would be lost and leave it serving.
    for (int i = 0; i < 5000 && !impl_->server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
}

// Stops serving but keeps the tokens, log, faults and holds, which a later start() carries on
// with. Calling it when not running does nothing, so the destructor can call it in any case.
void Emulator::stop() {
    if (!running_) return;
    {
        // The flag is set under the mutex so that a thread in waitWhileHeld() cannot test it, miss
        // the notification and then go to sleep.
        std::lock_guard<std::mutex> g(impl_->mutex);
        impl_->stopping = true;
    }
    // Held requests have to wake before the join below: the server thread does not finish while a
    // handler is still blocked.
    impl_->heldChanged.notify_all();
    impl_->server->stop();
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

foundation::Result<void> Emulator::setReachable(bool reachable) {
    if (port_ == 0) return foundation::Failure{"the cloud emulator never started"};
    if (!reachable) {
        stop();
        return {};
    }
    if (running_) return {};
    // A copy: start replaces the kept files with the ones it is given.
    std::optional<TLSFiles> tls = tlsFiles_;
    return start(port_, tls ? &*tls : nullptr);
}

// The port is 0 until the first successful start, and after stop() the last one remains.
std::string Emulator::baseURL() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::map<std::string, std::string> Emulator::hostSettings() const {
    std::map<std::string, std::string> m;
    for (const bl::ServiceIdentity& row : bl::kServices)
        for (std::size_t i = 0; i < row.hostRoleCount(); ++i) m[std::string(row.hostRoles[i].name)] = baseURL();
    // The redirect stays the client's own address: the client listens there.
    m[std::string(bl::kLoopbackRole.name)] = std::string(bl::kLoopbackRole.defaultBaseURL);
    return m;
}

std::string Emulator::redirectURI(int service) const {
    const bl::ServiceIdentity& row = serviceRow(service);
    return hostSettings().at(std::string(row.redirectRole)) + std::string(row.redirectPath);
}

std::string Emulator::describeSettings() const {
    std::ostringstream out;
    out << "Cloud emulator on " << baseURL() << " serving " << options_.root << "\n";
    out << "Host roles:\n";
    for (const auto& [role, url] : hostSettings()) out << "  " << role << " " << url << "\n";
    out << "Clients (service index, name, client id, client secret):\n";
    for (const bl::ServiceIdentity& row : bl::kServices)
        out << "  " << row.index << " " << row.displayName << " " << options_.clients[row.index].id << " "
            << options_.clients[row.index].secret << "\n";
    out << "Access tokens live " << options_.tokenLifetime << " s"
        << (options_.dropboxTokensExpire ? "" : " (Dropbox tokens do not expire)") << "\n";
    return out.str();
}

void Emulator::setReplyRewrite(ReplyRewrite rewrite) {
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->rewrite = std::move(rewrite);
}

std::string Emulator::Impl::rewritten(const std::string& path, std::string body) const {
    ReplyRewrite r;
    {
        std::lock_guard<std::mutex> g(mutex);
        r = rewrite;
    }
    // Not `r ? r(...) : body`: that copies the body, a large listing's
    // tens of megabytes, whenever no rewrite is set.
    if (r) return r(path, std::move(body));
    return body;
}

void Emulator::injectFault(const std::string& pattern, Fault fault, int times) {
    int status = fault == Fault::Unauthorized  ? 401
                 : fault == Fault::NotFound    ? 404
                 : fault == Fault::ServerError ? 500
                                               : 0;
    Fault cut = fault == Fault::DropMidway || fault == Fault::Hangup ? fault : Fault::None;
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->faults.push_back({pattern, status, cut, times});
}

void Emulator::failNext(int count, int status) {
    // A rule with a count of zero or less is not counted down by takeFault() and would stay until
    // clearFaults(), so such counts are turned away here.
    if (count <= 0) return;
    std::lock_guard<std::mutex> g(impl_->mutex);
    // Goes to the front to come before the path rules, and also before earlier calls: failNext(2,
    // 500) followed by hangUpNext(1) hangs up on one request, then fails two.
    impl_->faults.insert(impl_->faults.begin(), {"*", status, Fault::None, count});
}

void Emulator::hangUpNext(int count) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->faults.insert(impl_->faults.begin(), {"*", 0, Fault::Hangup, count});
}

void Emulator::clearFaults() {
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->faults.clear();
    impl_->rewrite = nullptr;
}

void Emulator::holdReplies(const std::string& pattern) {
    std::lock_guard<std::mutex> g(impl_->mutex);
    impl_->held.push_back(pattern);
}

void Emulator::releaseHeld() {
    {
        std::lock_guard<std::mutex> g(impl_->mutex);
        impl_->held.clear();
    }
    // Notified after the lock is let go, so the woken threads can take the mutex right away to
    // test their paths again.
    impl_->heldChanged.notify_all();
}

Emulator::Tokens Emulator::issueTokens(int service) {
    auto t = impl_->tokens.issue(serviceRow(service).index);
    return {t.access, t.refresh};
}

std::string Emulator::issueCode(int service) {
    return impl_->tokens.issueCode(serviceRow(service).index, redirectURI(service));
}

void Emulator::advanceClock(double seconds) { impl_->tokens.advance(seconds); }

void Emulator::expireTokens() { impl_->tokens.expireAll(); }

void Emulator::revokeTokens() { impl_->tokens.revokeAll(); }

int Emulator::tokenService(const std::string& accessToken) const { return impl_->tokens.issuedFor(accessToken); }

std::vector<RequestRecord> Emulator::requests() const {
    std::lock_guard<std::mutex> g(impl_->mutex);
    // Returns a copy made under the lock, since server threads may append or trim at any moment.
    return impl_->log;
}

void Emulator::clearRequests() {
    std::lock_guard<std::mutex> g(impl_->mutex);
    // Cursors count from the first request ever received, so the cleared records must still be
    // counted. With 10 records logged and cleared, logFirst goes from 0 to 10 and a cursor of 4
    // then reads on from 10.
    impl_->logFirst += impl_->log.size();
    impl_->log.clear();
}

std::vector<RequestRecord> Emulator::requestsSince(std::uint64_t& cursor) const {
    std::lock_guard<std::mutex> g(impl_->mutex);
    // Position just after the newest record. With logFirst 2048 and 2100 records kept, end is
    // 4148: a cursor of 4100 returns the last 48, a cursor of 100 is raised to 2048 and returns
    // all 2100.
    std::uint64_t end = impl_->logFirst + impl_->log.size();
    std::uint64_t from = std::clamp(cursor, impl_->logFirst, end);
    // Moved under the same lock as the copy, so no request falls between two calls or is returned
    // twice. A cursor beyond the end is pulled back to it and gives an empty list.
    cursor = end;
    return {impl_->log.begin() + static_cast<std::ptrdiff_t>(from - impl_->logFirst), impl_->log.end()};
}

// --- dispatch ---

namespace {

// A star counts as a wildcard at the end alone. The pattern "*" leaves an empty prefix, which
// matches every path; failNext() and hangUpNext() rely on that.
bool matchesPattern(const std::string& pattern, const std::string& path) {
    return endsWith(pattern, "*") ? startsWith(path, pattern.substr(0, pattern.size() - 1)) : path == pattern;
}

}  // namespace

FaultRule Emulator::Impl::takeFault(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> g(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (!matchesPattern(it->pattern, path) && !matchesPattern(it->pattern, method + " " + path)) continue;
        FaultRule f = *it;
        if (it->times > 0 && --it->times == 0) faults.erase(it);
        return f;
    }
    return {{}, 0, Fault::None, 0};
}

void Emulator::Impl::waitWhileHeld(const std::string& path) {
    std::unique_lock<std::mutex> g(mutex);
    heldChanged.wait(g, [&] {
        return stopping ||
               std::none_of(held.begin(), held.end(), [&](const std::string& p) { return matchesPattern(p, path); });
    });
}

// Shuts the request's connection so that the client reads the end of the
// stream and no reply at all. The server holds the socket privately: it is
// the one whose two ends are the request's addresses.
void Emulator::Impl::hangUp(const httplib::Request& req, httplib::Response& res) {
    // Gives -1 for anything but IPv4, which matches no real port. The address holds the port in
    // network byte order, so it is converted before comparing.
    auto portOf = [](const sockaddr_storage& a) {
        return a.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port) : -1;
    };
    bool done = false;
    // This listing exists on Linux; where it cannot be opened, the fallback at the end is used.
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* d = ::readdir(fds)) {
            int fd = std::atoi(d->d_name);
            // "." and ".." would read as descriptor 0, and the descriptor of the listing itself is
            // of no interest.
            if (d->d_name[0] == '.' || fd == ::dirfd(fds)) continue;
            sockaddr_storage local{}, peer{};
            socklen_t localLen = sizeof local, peerLen = sizeof peer;
            // Either call fails on files and pipes, and getpeername also fails on the listening
            // socket, so those are passed over.
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
                ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
                continue;
            // Accepted connections share the local port, so the remote port is needed to tell them
            // apart. A client in this same process has the two swapped: with the server on 8080
            // and the client on 50000, its own socket is 50000 to 8080 and does not match.
            if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
                // Shut down but not closed: the library still owns the descriptor and will close
                // it. Closing it here could let its number be reused and then closed a second
                // time.
                done = ::shutdown(fd, SHUT_RDWR) == 0;
                break;
            }
        }
        ::closedir(fds);
    }
    if (done) return;
    // Not found: the nearest thing, a reply whose announced body never comes.
    res.set_content_provider(1, "application/octet-stream", [](size_t, size_t, httplib::DataSink&) { return false; });
}

void Emulator::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    // The server would cut every reply to the asked range itself, error
    // replies too, and gets a range past the end wrong: content() answers
    // ranges on its own. The request is the server's own, not a constant.
    const_cast<httplib::Request&>(req).ranges.clear();
    RequestRecord rec{req.method, req.path, req.target, req.get_header_value("Authorization"), req.body, 0, false};
    // Kept before the client can see the reply, or the end of one.
    auto keep = [this](RequestRecord r) { record(std::move(r)); };
    int service = serviceOfPath(req.path);
    waitWhileHeld(req.path);
    FaultRule fault = takeFault(req.method, req.path);
    if (fault.cut == Fault::Hangup) {
        rec.dropped = true;
        keep(std::move(rec));
        hangUp(req, res);
        return;
    }
    if (fault.status != 0) {
        error(service, fault.status, res, req.path);
    } else if (!route(req, res, fault.cut == Fault::DropMidway)) {
        error(service, 404, res, req.path);
    }
    if (res.status == -1) res.status = 200;  // the server's own default
    res.body = rewritten(req.path, std::move(res.body));
    if (fault.cut == Fault::DropMidway && !res.content_provider_) {
        // Announce the whole reply, send half of it, then hang up.
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        std::string type = res.get_header_value("Content-Type");
        res.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type,
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     std::size_t half = body->size() / 2;
                                     if (offset >= half) return false;
                                     sink.write(body->data() + offset, half - offset);
                                     return true;
                                 });
    }
    rec.status = res.status;
    rec.dropped = fault.cut == Fault::DropMidway;
    keep(std::move(rec));
}

void Emulator::Impl::record(RequestRecord r) {
    std::lock_guard<std::mutex> g(mutex);
    if (log.size() >= kLogLimit) {
        log.erase(log.begin(), log.begin() + kLogLimit / 2);
        logFirst += kLogLimit / 2;
    }
    log.push_back(std::move(r));
}

int Emulator::Impl::serviceOfPath(const std::string& path) const {
    for (const bl::ServiceIdentity& row : bl::kServices)
        if (routes[row.index]->ownsPath(path)) return row.index;
    return -1;
}

bool Emulator::Impl::route(const httplib::Request& req, httplib::Response& res, bool drop) {
    const std::string& p = req.path;
    const std::string& m = req.method;
    // Sign-in pages, tokens and account information.
    for (const bl::ServiceIdentity& row : bl::kServices)
        if (p == routes[row.index]->authorizePath() && m == "GET") return authorizePage(row.index, req, res), true;
    for (const bl::ServiceIdentity& row : bl::kServices)
        if (p == routes[row.index]->tokenPath() && m == "POST") return token(row.index, req, res), true;
    if (p == "/oauth/decide" && m == "GET") return decide(req, res), true;
    for (const bl::ServiceIdentity& row : bl::kServices)
        if (p == routes[row.index]->accountPath() && m == "GET") return accountInfo(row.index, req, res), true;
    // Each service's own paths.
    for (const bl::ServiceIdentity& row : bl::kServices)
        if (routes[row.index]->route(*this, req, res, drop)) return true;

    // Where shared links lead: a plain page naming the link.
    if (startsWith(p, "/s/") || startsWith(p, "/file/d/") || p == "/folderview" || p == "/redir") {
        res.set_content("<!DOCTYPE html><html><head><title>Shared item</title></head><body><h1>Shared item</h1><p>" +
                            htmlEscape(req.target) + "</p></body></html>",
                        "text/html");
        return true;
    }
    if (p == "/" && m == "GET") {
        res.set_content("<!DOCTYPE html><html><head><title>Cloud emulator</title></head><body><pre>" +
                            htmlEscape(owner.describeSettings()) + "</pre></body></html>",
                        "text/html");
        return true;
    }
    return false;
}

// Accepts the scheme as "Bearer" or "bearer" and wants at least one character after the space. A
// missing header, another scheme and a token that is not valid for this service all end in the
// same 401.
bool Emulator::Impl::authorized(int service, const httplib::Request& req, httplib::Response& res) {
    std::string h = req.get_header_value("Authorization");
    std::string token;
    if (h.size() > 7 && (h.compare(0, 7, "Bearer ") == 0 || h.compare(0, 7, "bearer ") == 0)) token = h.substr(7);
    if (!token.empty() && tokens.check(service, token) == TokenStore::Check::Valid) return true;
    error(service, 401, res);
    return false;
}

void Emulator::Impl::error(int service, int status, httplib::Response& res, const std::string& what) {
    std::string message = reasonPhrase(status);
    std::string body;
    if (service < 0) {
        body = JsonObject().str("error", message).done();
    } else if (status != 401 || !serviceRow(service).has(bl::kBareUnauthorized)) {
        body = routesOf(service).errorBody(status, message, what);
    }
    if (status == 401) res.set_header("WWW-Authenticate", "Bearer realm=\"cloud\", error=\"invalid_token\"");
    res.status = status;
    if (!body.empty()) res.set_content(body, "application/json");
}

}  // namespace cloudemu

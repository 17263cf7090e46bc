/*
 * Serves the device's page, picture, state and actions over HTTP on the loopback address. A
 * handler that runs before routing sets the protective headers and asks the guard, so a route sees
 * only admitted requests. Reads are answered at once from the desk's copies, while an action keeps
 * its worker waiting in the desk until the main thread has run the line. The desk is held by
 * reference and must outlive the server.
 */
#include "brimlet/serve/screen_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "brimlet/json_out.h"
#include "brimlet/serve/gated_server.h"
#include "brimlet/serve/page.h"
#include "brimlet/serve/request_guard.h"

namespace brimlet::serve {

namespace {

// When this runs out the client gets a 504, though the line stays queued and may still run.
constexpr auto kActionLimit = std::chrono::seconds(60);
constexpr std::size_t kLongestLine = 4096;
constexpr std::size_t kLongestBody = 64 * 1024;

void noStore(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    // No framing by other pages, no address (with its key) sent anywhere.
    res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    // Says the same as frame-ancestors for browsers that do not know that directive.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
}

// An `out` longer than the opening bracket already holds an entry and needs a comma; an empty log
// gives "[]".
std::string logJSON(const std::vector<LogEntry>& entries) {
    std::string out = "[";
    for (const auto& e : entries) {
        if (out.size() > 1) out += ',';
        out += "{\"number\":" + std::to_string(e.number) + ",\"line\":";
        appendJsonString(out, e.line);
        out += ",\"output\":";
        appendJsonString(out, e.output);
        out += ",\"error\":";
        appendJsonString(out, e.error);
        out += '}';
    }
    return out + "]";
}

}  // namespace

struct ScreenServer::Impl {
    explicit Impl(DeviceDesk& d) : desk(d) {}
    DeviceDesk& desk;
    GatedServer server;
    std::optional<RequestGuard> guard;
    std::thread thread;

    // Called after the guard is set and before the listening thread starts, since the first
    // request may use both at once. The handlers keep `this`, which stays valid because Impl lives
    // behind a pointer and is not moved.
    void routes() {
        // Every answer, the library's own for a malformed request included,
        // forbids the browser to guess its type.
        server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
        // An action is one script line; no body needs more (the gate cuts
        // off a body sent in chunks).
        server.set_payload_max_length(kLongestBody);
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            noStore(res);
            // A header or parameter that the request lacks reaches the guard as an empty string.
            const auto admitted = guard->admit(req.get_header_value("Host"), req.get_header_value("Origin"),
                                               req.get_param_value("key"));
            // Unhandled lets the library go on to the route; Handled ends the request with the
            // 403.
            if (admitted) return httplib::Server::HandlerResponse::Unhandled;
            res.status = 403;
            res.set_content("refused: " + admitted.error().message() + "\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        server.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(pageHTML()), "text/html; charset=utf-8");
        });
        server.Get("/screen.png", [this](const httplib::Request&, httplib::Response& res) {
            Frame f = desk.frame();
            // Nothing has been published yet.
            if (f.png.empty()) {
                res.status = 503;
                return;
            }
            res.set_content(std::move(f.png), "image/png");
        });
        server.Get("/state", [this](const httplib::Request& req, httplib::Response& res) {
            const Frame f = desk.frame();
            // A missing or non-numeric `after` parses as 0, and as entries count from 1 that asks
            // for the whole log still kept.
            const auto after = std::strtoull(req.get_param_value("after").c_str(), nullptr, 10);
            res.set_content("{\"frame\":" + std::to_string(f.number) + ",\"width\":" + std::to_string(f.width) +
                                ",\"height\":" + std::to_string(f.height) +
                                ",\"log\":" + logJSON(desk.logAfter(after)) + "}",
                            "application/json");
        });
        server.Post("/action", [this](const httplib::Request& req, httplib::Response& res) {
            std::string line = req.body;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // Line ends at the back are already gone, so a newline found here means a second line.
            if (line.empty() || line.size() > kLongestLine || line.find('\n') != std::string::npos) {
                res.status = 400;
                res.set_content("one script line, please\n", "text/plain");
                return;
            }
            auto outcome = desk.submit(std::move(line), kActionLimit);
            // Only a line without an outcome in time, or a closed desk, comes here. An action that
            // ran and failed is answered below with status 200 and "ok":false.
            if (!outcome) {
                std::string out = "{\"ok\":false,\"error\":";
                appendJsonString(out, outcome.error().message());
                res.status = 504;
                res.set_content(out + "}", "application/json");
                return;
            }
            std::string out = std::string("{\"ok\":") + (outcome->result ? "true" : "false") + ",\"output\":";
            appendJsonString(out, outcome->output);
            out += ",\"error\":";
            appendJsonString(out, foundation::errorText(outcome->result));
            res.set_content(out + "}", "application/json");
        });
    }
};

ScreenServer::ScreenServer(DeviceDesk& desk) : impl_(std::make_unique<Impl>(desk)) {}

ScreenServer::~ScreenServer() { stop(); }

// The guard compares against the real port, so with port 0 it can be made only after binding. The
// listening thread comes last, when guard and routes are in place.
foundation::Result<std::string> ScreenServer::start(int port) {
    auto secret = FOUNDATION_TRY(makeSecret());
    int bound = -1;
    if (port == 0) {
        bound = impl_->server.bind_to_any_port("127.0.0.1");
    } else if (impl_->server.bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    if (bound <= 0) return foundation::Failure{"cannot listen on 127.0.0.1:" + std::to_string(port), "", 0};
    impl_->guard.emplace(secret, bound);
    impl_->routes();
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    return "http://" + impl_->guard->authority() + "/?key=" + impl_->guard->secret();
}

void ScreenServer::stop() {
    // Nothing to do when start() never succeeded or stop() has already run.
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
    // Waits for the requests in hand; one that sits in submit() holds this up until its line has
    // run, its limit has passed or the desk is closed.
    impl_->server.halt();
}

}  // namespace brimlet::serve

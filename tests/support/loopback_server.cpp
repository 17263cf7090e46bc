/*
 * Runs an HTTP or HTTPS server on a background thread for as long as the object lives. Both
 * constructors hand over to start(), which sets the routes, binds and then listens.
 */
#include "support/loopback_server.h"

namespace testsupport {

LoopbackServer::LoopbackServer(const Routes& routes) : server_(std::make_unique<httplib::Server>()) { start(routes); }

LoopbackServer::LoopbackServer(const Routes& routes, const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), secure_(true) {
    start(routes);
}

void LoopbackServer::start(const Routes& routes) {
    routes(*server_);
    server_->set_keep_alive_max_count(1);
    // Binding happens here and not on the thread, so the port is known when the constructor
    // returns. If it fails, no thread is started and running() is false.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
    // Stopping comes first, as the join waits for the listening call to return.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

LoopbackServer::Routes LoopbackServer::everything(httplib::Server::Handler handler) {
    return [handler = std::move(handler)](httplib::Server& server) {
        server.Get(".*", handler);
        server.Post(".*", handler);
        server.Put(".*", handler);
        server.Delete(".*", handler);
    };
}

}  // namespace testsupport

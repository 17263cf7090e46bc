#pragma once
// A peer on 127.0.0.1 for tests that need one other than the cloud
// emulator: a service that misbehaves, a server a redirect points at. Its
// routes are set before it listens; it answers one request a connection, so
// that stopping it waits for no idle connection.
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace testsupport {

class LoopbackServer {
public:
    using Routes = std::function<void(httplib::Server&)>;

    explicit LoopbackServer(const Routes& routes);
    // HTTPS with that certificate and key.
    LoopbackServer(const Routes& routes, const std::string& certFile, const std::string& keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // The server's address followed by `path`.
    std::string url(std::string_view path = {}) const;

    // Routes of every method of every path to one handler.
    static Routes everything(httplib::Server::Handler handler);

private:
    void start(const Routes& routes);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    bool secure_ = false;
};

}  // namespace testsupport

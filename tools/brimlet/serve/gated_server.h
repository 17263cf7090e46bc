#pragma once
// An HTTP server that a slow or flooding client cannot wear down. One
// thread of its own reads the head (request line and headers) of every
// connection, bounded in size and lines, so a client that trickles bytes
// holds a little memory and no worker; only a complete head goes to a
// worker, and the whole request, body included, must arrive before a
// deadline counted from the connection. One request per connection.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace brimlet::serve {

struct RequestBounds {
    std::size_t headBytes = 32 * 1024;  // request line and headers together
    std::size_t headerLines = 100;
    std::size_t bodyBytes = 64 * 1024;  // read at most, framing included
    std::chrono::milliseconds deadline{5000};
    std::size_t waiting = 64;  // connections still sending their heads
    std::size_t workers = 8;
};

class GatedServer : public httplib::Server {
public:
    explicit GatedServer(RequestBounds bounds = {});
    ~GatedServer() override;
    GatedServer(const GatedServer&) = delete;
    GatedServer& operator=(const GatedServer&) = delete;

    // After stop() has returned: drops the heads still coming and waits for
    // the requests in hand.
    void halt();

private:
    bool process_and_close_socket(socket_t sock) override;
    void serveHead(int fd, std::string received, std::chrono::steady_clock::time_point deadline);

    struct Gate;
    RequestBounds bounds_;
    std::unique_ptr<httplib::ThreadPool> workers_;
    std::unique_ptr<Gate> gate_;
    bool halted_ = false;
};

}  // namespace brimlet::serve

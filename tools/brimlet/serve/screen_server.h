#pragma once
// The HTTP side of `brimlet serve`, on 127.0.0.1 only: the page, the
// screen's latest picture, the log, and actions handed to the main thread
// through the desk. Every request passes the guard first.
#include <memory>
#include <string>

#include "brimlet/serve/device_desk.h"
#include "foundation/result.h"

namespace brimlet::serve {

class ScreenServer {
public:
    explicit ScreenServer(DeviceDesk& desk);
    ~ScreenServer();
    ScreenServer(const ScreenServer&) = delete;
    ScreenServer& operator=(const ScreenServer&) = delete;

    // Binds 127.0.0.1:port (0: a free port) and serves on threads of its
    // own; answers the address to open, secret included.
    foundation::Result<std::string> start(int port);
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brimlet::serve

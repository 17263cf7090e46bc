#pragma once
// A connection's stream for the HTTP library once its head is in: the bytes
// already received come first, then the socket, read only until the
// request's deadline and up to `allowance` bytes more (a body sent in
// chunks passes the library's own length check); writes wait a bounded
// time for the client to take them.
#include <httplib.h>

#include <chrono>
#include <string>

namespace brimlet::serve {

class DeadlineStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;
    DeadlineStream(int fd, std::string received, Clock::time_point deadline, std::size_t allowance);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    using httplib::Stream::write;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    int fd_;
    std::string received_;
    std::size_t taken_ = 0;
    Clock::time_point deadline_;
    std::size_t allowance_;
};

// Waits until `fd` has one of `events` or `until` has passed.
bool waitForSocket(int fd, short events, std::chrono::steady_clock::time_point until);

}  // namespace brimlet::serve

/*
 * Carries one client's connection as a stream with time limits and a cap on what may still be
 * read. Reads hand out the bytes that came before the stream was made, then take from the socket
 * until the deadline or the allowance runs out. Writes ignore that deadline and have a limit of
 * their own, counted anew for each call.
 */
#include "brimlet/serve/deadline_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brimlet::serve {

namespace {

// A client that takes no part of a response for this long is given up.
constexpr auto kWriteLimit = std::chrono::seconds(10);

// An address of another family gives an empty ip and leaves port as it was.
void addressOf(const sockaddr_storage& a, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

bool waitForSocket(int fd, short events, std::chrono::steady_clock::time_point until) {
    // Once past `until` it still takes what has already come: a request
    // that waited for a worker keeps the body that arrived meanwhile.
    for (;;) {
        // Rounded up, so that a remaining fraction of a millisecond still counts as time left.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        // Waits in slices of at most a second: 2500 ms left become about 1000, 1000 and 500. A
        // time already past becomes 0, which polls once without waiting.
        const int r = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 1000)));
        if (r > 0) return true;
        if ((r < 0 && errno != EINTR) || left.count() <= 0) return false;
    }
}

DeadlineStream::DeadlineStream(int fd, std::string received, Clock::time_point deadline, std::size_t allowance)
    : fd_(fd), received_(std::move(received)), deadline_(deadline), allowance_(allowance) {}

bool DeadlineStream::is_readable() const { return taken_ < received_.size() || waitForSocket(fd_, POLLIN, deadline_); }

bool DeadlineStream::is_writable() const { return waitForSocket(fd_, POLLOUT, Clock::now() + kWriteLimit); }

ssize_t DeadlineStream::read(char* ptr, size_t size) {
    // Bytes already held are returned alone, even if fewer than asked for, and do not count
    // against the allowance.
    if (taken_ < received_.size()) {
        const std::size_t n = std::min(size, received_.size() - taken_);
        std::memcpy(ptr, received_.data() + taken_, n);
        taken_ += n;
        if (taken_ == received_.size()) {
            // Swapping with an empty string gives the memory back, which clear need not do.
            std::string().swap(received_);
            taken_ = 0;
        }
        return static_cast<ssize_t>(n);
    }
    // A spent allowance is an error, not a read of 0 bytes, which would look like the client's end
    // of stream.
    if (allowance_ == 0 || !waitForSocket(fd_, POLLIN, deadline_)) return -1;
    for (;;) {
        const ssize_t n = ::recv(fd_, ptr, std::min(size, allowance_), 0);
        if (n > 0) allowance_ -= static_cast<std::size_t>(n);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t DeadlineStream::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    for (;;) {
        // MSG_NOSIGNAL makes a closed connection an error here instead of a SIGPIPE. Fewer bytes
        // than asked may be sent, so the caller has to look at the count.
        const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
        if (n >= 0 || errno != EINTR) return n;
    }
}

void DeadlineStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    // If the socket has no peer any more, ip and port keep what the caller put in them.
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
}

void DeadlineStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) addressOf(a, ip, port);
}

}  // namespace brimlet::serve

/*
 * Accepted connections first go to a gate, whose single thread polls them all and collects each
 * request head without blocking on any one client. A complete head leaves the gate together with
 * its descriptor and deadline, and a pool worker runs the HTTP library on it through a
 * DeadlineStream. Whoever holds the descriptor closes it: the gate on a timeout, a flood or a
 * refusal, the worker after its answer. Shutdown goes the same way as the data, gate first and
 * workers second.
 */
#include "brimlet/serve/gated_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "brimlet/serve/deadline_stream.h"

namespace brimlet::serve {

namespace {

using Clock = std::chrono::steady_clock;

// After a refusal the client may still be sending; what it sends is read
// and dropped (up to this much) so that it gets the answer, not a reset.
constexpr std::size_t kDrainLimit = 1 << 20;

// Content-Length must stay the exact size of the body: 34 characters and the newline make 35.
constexpr std::string_view kTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 35\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Connection: close\r\n"
    "\r\n"
    "refused: request headers too large\n";

// Reads whatever `fd` has and drops it; false when the client is done
// sending (or gone).
bool drain(int fd, std::size_t& dropped) {
    char buf[16384];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // Nothing to read yet, or a signal, means the client is still there; other errors count as
    // gone. A result of 0 is the client's end of stream and gives false below.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    dropped += static_cast<std::size_t>(n);
    return n > 0 && dropped <= kDrainLimit;
}

// Closes once the client has taken the answer and stopped sending, or
// has had a second to.
void lingerAndClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    // The second is counted once for the whole loop, so a client that keeps sending cannot stretch
    // it.
    const auto until = Clock::now() + std::chrono::seconds(1);
    std::size_t dropped = 0;
    while (waitForSocket(fd, POLLIN, until) && drain(fd, dropped)) {
    }
    ::close(fd);
}

}  // namespace

// Connections whose heads are incomplete live here. add() runs on other threads and only touches
// arrivals_, under the mutex; the gate's thread moves them to waiting_, which it then works on
// without a lock. After dispatch_ the descriptor belongs to the receiver and the gate must not
// touch it.
struct GatedServer::Gate {
    using Dispatch = std::function<void(int, std::string, Clock::time_point)>;

    Gate(const RequestBounds& bounds, Dispatch dispatch)
        : bounds_(bounds), dispatch_(std::move(dispatch)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // Started in the body, not in the initializer list: run() uses the mutex and the vectors,
        // which are declared after thread_ and would not exist yet.
        thread_ = std::thread([this] { run(); });
    }
    ~Gate() { stop(); }

    void add(int fd) {
        std::lock_guard lock(mutex_);
        // No thread will pick up arrivals any more, so the descriptor is closed here instead of
        // leaking.
        if (stopping_) {
            ::close(fd);
            return;
        }
        Waiting w;
        w.fd = fd;
        // The same deadline later bounds the reading of the body, so time spent on the head is not
        // given back.
        w.deadline = Clock::now() + bounds_.deadline;
        arrivals_.push_back(std::move(w));
        wake();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            // The destructor calls this again after halt(); joining the thread or closing wake_
            // twice must not happen.
            if (stopping_) return;
            stopping_ = true;
            wake();
        }
        // Joined without the mutex, which run() takes on every round and would wait for forever.
        // wake_ is closed after that because the thread polls it.
        thread_.join();
        ::close(wake_);
    }

private:
    struct Waiting {
        int fd = -1;
        Clock::time_point deadline;
        std::string bytes;
        // These carry over between reads, so a head that arrives byte by byte is scanned once and
        // not from its start each time.
        std::size_t scanned = 0, lineStart = 0, lines = 0;
        bool refused = false;
        std::size_t dropped = 0;
    };
    enum class Next { Wait, Done };

    // With the mutex held: the descriptor is closed only once stopping.
    void wake() {
        // An eventfd adds the writes up, so several wakes before the next poll cost one read.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(wake_, &one, sizeof one);
    }

    void run() {
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                for (const auto& a : arrivals_) waiting_.push_back(a);
                arrivals_.clear();
            }
            // A flood of connections pushes out the oldest.
            while (waiting_.size() > bounds_.waiting) {
                ::close(waiting_.front().fd);
                waiting_.erase(waiting_.begin());
            }
            // Slot 0 is the wake-up descriptor and waiting_[i] has slot i + 1, so waiting_ must
            // keep its order and size until the loop after the poll is through.
            fds.assign(1, pollfd{wake_, POLLIN, 0});
            auto soonest = Clock::time_point::max();
            for (const auto& w : waiting_) {
                fds.push_back({w.fd, POLLIN, 0});
                soonest = std::min(soonest, w.deadline);
            }
            // Looks again at least once a second, woken or not.
            int timeout = 1000;
            if (!waiting_.empty()) {
                // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give 0 and spin
                // until the deadline. A deadline already passed gives 0, and 3200 ms left is cut
                // to 1000.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(left, 0, timeout));
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
            if (fds[0].revents) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto ignored = ::read(wake_, &count, sizeof count);
            }
            const auto now = Clock::now();
            std::vector<Waiting> still;
            for (std::size_t i = 0; i < waiting_.size(); ++i) {
                Waiting& w = waiting_[i];
                // After Done the descriptor is closed or with a worker, so the deadline check
                // below must not see it, or it could close a connection in use.
                if (fds[i + 1].revents && step(w) == Next::Done) continue;
                if (now >= w.deadline) {
                    ::close(w.fd);
                    continue;
                }
                still.push_back(std::move(w));
            }
            waiting_ = std::move(still);
        }
        for (const auto& w : waiting_) ::close(w.fd);
        waiting_.clear();
        // Arrivals not yet taken over are closed too; add() itself closes those that come after
        // stopping_ is set.
        std::lock_guard lock(mutex_);
        for (const auto& a : arrivals_) ::close(a.fd);
        arrivals_.clear();
    }

    // Takes what the client sent; hands a complete head on, refuses one
    // past the bounds.
    Next step(Waiting& w) {
        if (w.refused) {
            if (drain(w.fd, w.dropped)) return Next::Wait;
            ::close(w.fd);
            return Next::Done;
        }
        char buf[4096];
        const ssize_t n = ::recv(w.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Next::Wait;
        // 0 means the client closed before its head was complete.
        if (n <= 0) {
            ::close(w.fd);
            return Next::Done;
        }
        w.bytes.append(buf, static_cast<std::size_t>(n));
        std::size_t end = 0;
        // For "GET / HTTP/1.1\r\n\r\n" the first newline, at 15, ends a line of length 15 and sets
        // lineStart to 16; the second, at 17, ends a line holding only '\r', so end becomes 18. A
        // bare newline ends the head as well.
        for (; w.scanned < w.bytes.size() && end == 0; ++w.scanned) {
            if (w.bytes[w.scanned] != '\n') continue;
            ++w.lines;
            const std::size_t length = w.scanned - w.lineStart;
            if (length == 0 || (length == 1 && w.bytes[w.lineStart] == '\r')) end = w.scanned + 1;
            w.lineStart = w.scanned + 1;
        }
        // Lines counted: the request line, the headers and, once in, the
        // empty line that ends them.
        const std::size_t headers = w.lines - std::min<std::size_t>(w.lines, end ? 2 : 1);
        // Body bytes that came along with the head do not count towards its size.
        const std::size_t headLength = end ? end : w.bytes.size();
        // Four lines with the end in make 2 headers, as do three lines without it. The min() above
        // keeps the unsigned count at 0 before the first newline.
        if (headers > bounds_.headerLines || headLength > bounds_.headBytes) {
            // The connection stays in waiting_ so that later rounds drain it, still under its
            // deadline.
            refuse(w);
            return Next::Wait;
        }
        if (end == 0) return Next::Wait;
        // The bytes past the head go along, since they are the start of the body.
        dispatch_(w.fd, std::move(w.bytes), w.deadline);
        return Next::Done;
    }

    static void refuse(Waiting& w) {
        // Must not block, as this thread serves the other connections too, and must not raise
        // SIGPIPE when the client has gone.
        [[maybe_unused]] auto sent = ::send(w.fd, kTooLarge.data(), kTooLarge.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(w.fd, SHUT_WR);
        w.refused = true;
        // Swapping frees the buffer, which clear() would keep for as long as the connection is
        // drained.
        std::string().swap(w.bytes);
    }

    const RequestBounds bounds_;
    const Dispatch dispatch_;
    int wake_;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<Waiting> arrivals_;
    std::vector<Waiting> waiting_;  // the gate's thread only
};

GatedServer::GatedServer(RequestBounds bounds)
    : bounds_(bounds), workers_(std::make_unique<httplib::ThreadPool>(bounds.workers)) {
    // The gate's thread starts inside this call and may dispatch at once, so workers_ has to exist
    // already.
    gate_ = std::make_unique<Gate>(bounds_, [this](int fd, std::string received, Clock::time_point deadline) {
        workers_->enqueue([this, fd, received = std::move(received), deadline]() mutable {
            serveHead(fd, std::move(received), deadline);
        });
    });
}

GatedServer::~GatedServer() { halt(); }

void GatedServer::halt() {
    if (halted_) return;
    halted_ = true;
    // The gate stops first, so that nothing is enqueued on a pool that is shutting down.
    gate_->stop();
    workers_->shutdown();
}

// Takes over the descriptor and returns before anything is read, which leaves the library's
// calling thread free.
bool GatedServer::process_and_close_socket(socket_t sock) {
    gate_->add(sock);
    return true;
}

// The stream does not own the descriptor; it is closed once, at the end, whether the request
// worked or threw.
void GatedServer::serveHead(int fd, std::string received, Clock::time_point deadline) {
    DeadlineStream stream(fd, std::move(received), deadline, bounds_.bodyBytes);
    bool closed = false;
    try {
        process_request(stream, true, closed, nullptr);
    } catch (...) {
        // Nothing more can be said on this connection; it is closed below.
    }
    lingerAndClose(fd);
}

}  // namespace brimlet::serve

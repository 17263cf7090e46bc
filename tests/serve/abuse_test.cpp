// `brimlet serve` against clients that misbehave on purpose: heads too
// large, clients that send a byte at a time, a flood of header lines. Each
// is refused or cut off, and a request from the page is still answered.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "serve/child_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using serve_test::eventually;

// Opens a plain TCP connection to the loopback address, or returns -1 when it is refused. The
// caller owns the descriptor and must close it. Raw sockets let the tests send incomplete or
// oversized requests that an HTTP client would not produce.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Neither side of a test waits for ever.
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// send may take only part of the data, so the loop drops what was taken and goes on with the rest.
// False means that the connection was closed or that nothing could be sent within the socket's
// time limit, which the flood tests take as being cut off. MSG_NOSIGNAL matters: without it,
// writing to a closed connection would raise SIGPIPE and end the test process.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Everything the server sends until it closes (or resets) the connection;
// nullopt when it neither closes nor stops sending within the socket's
// time limit.
std::optional<std::string> readToClose(int fd) {
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // A reset counts as closing: a server that closes while request bytes are still unread may
        // cause one instead of an orderly end. Whatever arrived before it is kept and returned.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return out;
        // Usually the 30-second receive limit running out, which callers report as a connection
        // that stayed open.
        if (n < 0) return std::nullopt;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// True when the server has closed its side (nothing else is ever sent to
// a client whose head is incomplete).
bool closedByServer(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    // A zero timeout makes this a look at the present state, not a wait. Hang-ups and errors are
    // reported by poll even though they are not asked for, so a reset counts as closed too.
    return ::poll(&p, 1, 0) > 0;
}

// Resident memory of a process in KiB, read from Linux's /proc. For "VmRSS:   1234 kB", substr(6)
// drops the label, and stol skips the blanks and stops before the unit, giving 1234. Returns -1
// when the process or the line is missing, so callers first check that their starting figure is
// above 0.
long rssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Starts a separate server for each test, so connections and memory growth from one do not carry
// over into the next. The server is stopped when the fixture is destroyed.
class Abuse : public ::testing::Test {
protected:
    void SetUp() override {
        serve_.emplace(BRIMLET_TOOL_PATH, std::vector<std::string>{"serve", "--port", "0"});
        // Port 0 lets the system choose a free port, so the real one is known only from the
        // printed address, together with the key. The match refers to text held by serve_, so its
        // groups are copied into the members at once.
        auto m = serve_->waitFor(std::regex(R"(http://127\.0\.0\.1:(\d+)/\?key=([0-9a-f]{32}))"),
                                 std::chrono::seconds(90));
        ASSERT_TRUE(m) << "serve printed no address:\n" << serve_->seen();
        port_ = std::stoi((*m)[1]);
        key_ = (*m)[2];
        host_ = "127.0.0.1:" + std::to_string(port_);
    }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);
        c.set_connection_timeout(5, 0);
        return c;
    }

    // Stops after the Host line, without the blank line that ends a head. Callers may add headers
    // and must then add "\r\n" themselves, or leave it out to keep the head unfinished.
    std::string head(const std::string& target) const {
        return "GET " + target + " HTTP/1.1\r\nHost: " + host_ + "\r\n";
    }

    std::optional<serve_test::Child> serve_;
    std::string key_, host_;
    int port_ = 0;
};

TEST_F(Abuse, HeadsPastTheirBoundsAreRefusedAndTheConnectionClosed) {
    auto lines = [](int count, const std::string& value) {
        std::string out;
        for (int i = 0; i < count; ++i) out += "X-Line-" + std::to_string(i) + ": " + value + "\r\n";
        return out;
    };
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    // Five values of 7000 bytes give the 35 000, with no shortage of allowed header lines. The
    // fourth case has no key and still expects 431, not 403, so the bounds on the head are applied
    // before the key is looked at.
    const Case cases[] = {
        {"thirty headers, as a browser may send", head("/state?key=" + key_) + lines(30, "fine") + "\r\n", "200"},
        {"a hundred and one headers", head("/state?key=" + key_) + lines(101, "1") + "\r\n", "431"},
        {"headers of 35 000 bytes", head("/state?key=" + key_) + lines(5, std::string(7000, 'a')) + "\r\n", "431"},
        {"too many headers and no key", head("/state") + lines(101, "1") + "\r\n", "431"},
        // The key is looked at before a body is waited for.
        {"no key and a body never sent",
         "POST /action HTTP/1.1\r\nHost: " + host_ + "\r\nContent-Length: 1000000\r\n\r\n", "403"},
    };
    for (const Case& c : cases) {
        const int fd = connectTo(port_);
        ASSERT_GE(fd, 0) << c.what;
        EXPECT_TRUE(sendAll(fd, c.request)) << c.what;
        // Even the accepted request must end with the server closing its side within the 30-second
        // limit, because readToClose returns a text only then.
        const auto answer = readToClose(fd);
        ::close(fd);
        ASSERT_TRUE(answer) << c.what << ": the connection stayed open";
        // The first 12 characters are "HTTP/1.1 " (9) and the three digits of the status.
        EXPECT_EQ(answer->substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.what << "\n"
                                                                              << answer->substr(0, 300);
        EXPECT_NE(answer->find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << c.what << "\n"
                                                                                          << answer->substr(0, 300);
    }
}

TEST_F(Abuse, EveryAnswerForbidsGuessingItsType) {
    struct Case {
        std::string path;
        int status;
    };
    // Covers a page, an image, state data and two refusals, since an error answer could easily be
    // built on a path that forgets the header. An unknown path with the key gives 404, a known one
    // without it 403.
    const Case cases[] = {
        {"/?key=" + key_, 200},
        {"/screen.png?key=" + key_, 200},
        {"/state?key=" + key_, 200},
        {"/nowhere?key=" + key_, 404},
        {"/state", 403},
    };
    auto c = client();
    for (const Case& k : cases) {
        auto r = c.Get(k.path.c_str());
        ASSERT_TRUE(r) << k.path;
        EXPECT_EQ(r->status, k.status) << k.path;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << k.path;
    }
}

TEST_F(Abuse, ClientsSendingAByteAtATimeNeitherStarveThePageNorStayForEver) {
    // At least as many as the library would have had workers.
    const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 8, 32);
    std::vector<int> slow;
    for (std::size_t i = 0; i < count; ++i) {
        slow.push_back(connectTo(port_));
        ASSERT_GE(slow.back(), 0);
    }
    // A head that never ends: its last header grows a byte at a time.
    const std::string trickled = head("/state?key=" + key_) + "X-Slow: ";
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> sent{0};
    // Written by the trickle thread and read by the test, hence atomic. The vector gets its full
    // size here because atomics cannot be moved, so it could not grow later.
    std::vector<std::atomic<bool>> failed(count);
    std::thread trickle([&] {
        while (!stop) {
            const std::size_t i = sent;
            // Once the prepared head is used up the byte is 'a', which lengthens the X-Slow value
            // without ever ending the line.
            const char byte = i < trickled.size() ? trickled[i] : 'a';
            for (std::size_t k = 0; k < count; ++k)
                if (!failed[k] && ::send(slow[k], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) failed[k] = true;
            // Raised after the whole round, so sent >= 3 means that three bytes have been tried on
            // each connection.
            sent = i + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    auto finish = [&] {
        // The order matters: the thread must be joined before the sockets are closed, or it could
        // send to a descriptor that is closed or already reused.
        stop = true;
        trickle.join();
        for (int fd : slow) ::close(fd);
    };
    ASSERT_TRUE(eventually([&] { return sent >= 3; }, std::chrono::seconds(30)));

    auto c = client();
    auto r = c.Get(("/state?key=" + key_).c_str());
    std::size_t open = 0;
    // Counted right after the answer. If the server had freed room by dropping slow clients first,
    // fewer than count would still be open.
    for (std::size_t k = 0; k < count; ++k) open += !failed[k] && !closedByServer(slow[k]);
    EXPECT_TRUE(r) << "the page's request was not answered";
    if (r) {
        EXPECT_EQ(r->status, 200);
    }
    EXPECT_EQ(open, count) << "the answer came only once slow clients were cut off";

    // Each slow client is cut off in the end, though it never stops sending.
    EXPECT_TRUE(eventually(
        [&] {
            // With a byte every 200 ms, a limit that started afresh with each byte would not run
            // out. Only a limit on the head as a whole can close these connections within the
            // minute.
            for (std::size_t k = 0; k < count; ++k)
                if (!failed[k] && !closedByServer(slow[k])) return false;
            return true;
        },
        std::chrono::seconds(60)));
    finish();
}

TEST_F(Abuse, AMillionHeaderLinesAreRefusedWithoutTheirMemory) {
    const pid_t pid = serve_->pid();
    const long before = rssKiB(pid);
    ASSERT_GT(before, 0);
    const int fd = connectTo(port_);
    ASSERT_GE(fd, 0);
    std::string chunk;
    // "X-Flood: 1\r\n" is 12 bytes, which the loop relies on to cut the chunk at a line end. A
    // full chunk is 4096 * 12 = 49152 bytes.
    for (int i = 0; i < 4096; ++i) chunk += "X-Flood: 1\r\n";
    constexpr int kLines = 1'000'000;
    bool refusedEarly = !sendAll(fd, head("/state?key=" + key_));
    long peak = before;
    for (int sentLines = 0; sentLines < kLines && !refusedEarly; sentLines += 4096) {
        // The last round is shorter: 244 full rounds send 999424 lines, which leaves 576 lines or
        // 6912 bytes.
        const std::size_t lines = std::min(4096, kLines - sentLines);
        refusedEarly = !sendAll(fd, std::string_view(chunk).substr(0, lines * 12));
        // Sampled after each chunk, because memory taken during the flood may be given back before
        // the end.
        peak = std::max(peak, rssKiB(pid));
    }
    peak = std::max(peak, rssKiB(pid));
    if (!refusedEarly) {
        // Every line went out: the server must at least have said no.
        const auto answer = readToClose(fd);
        ASSERT_TRUE(answer) << "the connection stayed open";
        // An empty answer is accepted because a reset can discard the 431 before the client has
        // read it.
        EXPECT_TRUE(answer->empty() || answer->substr(0, 12) == "HTTP/1.1 431") << answer->substr(0, 200);
    }
    ::close(fd);
    // The figures are in KiB, so the bound is 64 MiB of growth over the server's size before the
    // flood.
    EXPECT_LT(peak - before, 64 * 1024) << "grew from " << before << " KiB to " << peak << " KiB";

    auto c = client();
    auto r = c.Get(("/state?key=" + key_).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST_F(Abuse, ABodyFloodFromThePageIsCutOffWithoutItsMemory) {
    const pid_t pid = serve_->pid();
    const std::string piece(64 * 1024, 'a');
    struct Case {
        const char* what;
        std::string framing;  // the headers that say how the body is sent
        std::string chunk;
    };
    // Both requests carry the right key, so it is the size of the body that must stop them. In the
    // chunked form the size line is hexadecimal: 10000 is 65536, the length of piece.
    const Case cases[] = {
        {"a length of a gigabyte", "Content-Length: 1073741824\r\n", piece},
        {"chunks without end", "Transfer-Encoding: chunked\r\n", "10000\r\n" + piece + "\r\n"},
    };
    for (const Case& c : cases) {
        const long before = rssKiB(pid);
        ASSERT_GT(before, 0);
        const int fd = connectTo(port_);
        ASSERT_GE(fd, 0);
        bool cutOff = !sendAll(fd, "POST /action?key=" + key_ + " HTTP/1.1\r\nHost: " + host_ +
                                       "\r\nContent-Type: text/plain\r\n" + c.framing + "\r\n");
        long peak = before;
        // 256 MiB at most.
        for (int i = 0; i < 4096 && !cutOff; ++i) {
            cutOff = !sendAll(fd, c.chunk);
            if (i % 16 == 0) peak = std::max(peak, rssKiB(pid));
        }
        peak = std::max(peak, rssKiB(pid));
        const auto answer = readToClose(fd);
        ::close(fd);
        EXPECT_TRUE(cutOff) << c.what << ": all of it was taken";
        ASSERT_TRUE(answer) << c.what << ": the connection stayed open";
        // A refusal or no answer at all will do, as the connection may be reset first; success is
        // the one thing ruled out.
        EXPECT_EQ(answer->find("HTTP/1.1 200"), std::string::npos) << c.what;
        EXPECT_LT(peak - before, 64 * 1024) << c.what << ": grew from " << before << " KiB to " << peak << " KiB";
    }
}

TEST_F(Abuse, ARequestThatWaitedForAWorkerKeepsTheBodyThatCameMeanwhile) {
    // Connected first, so its time is up before any worker is free.
    const int late = connectTo(port_);
    ASSERT_GE(late, 0);
    // The pauses fix the order of events at the server: this connection is taken in before the
    // blockers, and they hold their workers before its request arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Every worker then waits for a body that never comes.
    const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 8, 32);
    std::vector<int> blockers;
    for (std::size_t i = 0; i < count; ++i) {
        blockers.push_back(connectTo(port_));
        ASSERT_GE(blockers.back(), 0);
        // The head promises 12 bytes of body and none follow, so the request stays incomplete.
        EXPECT_TRUE(sendAll(blockers.back(), "POST /action?key=" + key_ + " HTTP/1.1\r\nHost: " + host_ +
                                                 "\r\nContent-Length: 12\r\n\r\n"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(sendAll(late, "POST /action?key=" + key_ + " HTTP/1.1\r\nHost: " + host_ +
                                  "\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Exactly the 12 bytes promised by Content-Length, sent apart from the head, so the body
    // arrives while the request may still be waiting for a worker.
    EXPECT_TRUE(sendAll(late, "print screen"));
    const auto answer = readToClose(late);
    ::close(late);
    // Closed only after the late answer has been read. Closing them sooner would free the workers
    // and take away the wait that this test is about.
    for (int fd : blockers) ::close(fd);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->substr(0, 12), "HTTP/1.1 200") << answer->substr(0, 300);
    // The status alone would not show that the body got through; "ok":true in the answer shows
    // that the command in it was accepted.
    EXPECT_NE(answer->find("\"ok\":true"), std::string::npos) << answer->substr(0, 300);
}

}  // namespace

// Request bodies read from a file as they are sent: what arrives, the
// progress the sender is told, and a file that cannot be read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "http_fixture.h"
#include "objc/class_builder.h"
#include "support/loopback_server.h"

using namespace foundation;
using objc::Object;
using objc::Ref;
using objc::Value;

namespace httptest {
namespace {

// Echoes every request: its method in a header, its body as the body. A
// bearer token "refused" gets a 401.
testsupport::LoopbackServer::Routes echo() {
    // The whole header value has to equal "Bearer refused". That reply carries no X-Method header
    // and does not echo the body, so a test can tell it from an echo by status, header or body.
    return testsupport::LoopbackServer::everything([](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") == "Bearer refused") {
            res.status = 401;
            res.set_content("refused", "text/plain");
            return;
        }
        res.set_header("X-Method", req.method);
        res.set_content(req.body, "application/octet-stream");
    });
}

// Connection delegate that adds up what it is told. Its methods are reached through the selectors
// bound in registerProgressRecorder, so the parameter order here must follow the order of the
// selector's parts.
class ProgressRecorder : public objc::NSObject {
public:
    // Deltas are summed while the total and the expected size are overwritten by each report. The
    // test can then compare the sum with the last total: three reports of 10, 20 and 5 bytes
    // should leave deltas at 35 and last at 35. A chunk reported twice or skipped would make the
    // two differ.
    void didSend(Object*, long long delta, long long total, long long expected) {
        deltas += static_cast<std::uint64_t>(delta);
        last = static_cast<std::uint64_t>(total);
        this->expected = static_cast<std::uint64_t>(expected);
        ++reports;
    }
    // Null data counts as an empty block, so the text gathered so far is kept.
    void didReceiveData(Object*, Ref<NSData> d) { bytes += d ? d->bytes() : ""; }
    void didFinish(Object*) { finished = true; }
    void didFail(Object*, Ref<NSError>) { failed = true; }

    std::uint64_t deltas = 0, last = 0, expected = 0;
    int reports = 0;
    std::string bytes;
    bool finished = false, failed = false;
};

// The class is registered while a function-local static is initialized, which happens once per
// process, so calling this again from another test does not register the name twice. It is called
// before the recorder is made.
void registerProgressRecorder() {
    static bool done = [] {
        objc::ClassBuilder<ProgressRecorder>("HTTPTestProgressRecorder", "NSObject")
            .method<&ProgressRecorder::didSend>(
                "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:")
            .method<&ProgressRecorder::didReceiveData>("connection:didReceiveData:")
            .method<&ProgressRecorder::didFinish>("connectionDidFinishLoading:")
            .method<&ProgressRecorder::didFail>("connection:didFailWithError:");
        return true;
    }();
    (void)done;
}

// The file, its bytes in memory and the server are shared by the suite and are not changed by the
// tests. What a test needs to alter, such as the request or another file in the directory, it
// makes for itself.
class FileBodyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = makeTempDir("file-body");
        // 3145769 bytes. The odd 41 at the end keeps the size off any power-of-two block boundary,
        // so reading the file in such blocks ends with a short one.
        bytes_ = patternBytes(3 * 1024 * 1024 + 41);
        writeFile(dir_ + "/body.bin", bytes_);
        // One server for the suite: a server stopped right after it was
        // started may not have begun to listen, and then never ends.
        server_ = std::make_unique<testsupport::LoopbackServer>(echo());
    }
    static void TearDownTestSuite() {
        // The server goes before the directory, and both are released here rather than at static
        // destruction after main.
        server_.reset();
        std::filesystem::remove_all(dir_);
    }
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so no request is sent to a
        // server that is not running.
        ASSERT_TRUE(server_->running());
        RunLoop::main().setClock(RunLoop::ClockKind::Virtual);
    }
    // A test must leave nothing pending on the main loop, which all tests share. Work left behind
    // would run during the next test, so it is reported here against the test that caused it.
    void TearDown() override { EXPECT_TRUE(RunLoop::main().runUntilIdle(30)); }

    Ref<NSMutableURLRequest> request(const std::string& method) {
        auto r = NSMutableURLRequest::requestWithURL(Value(server_->url("/echo")));
        r->setHTTPMethod(method);
        // Not a form: the server would read a form's fields, up to a limit.
        r->setValueForHTTPHeaderField("application/octet-stream", "Content-Type");
        return r;
    }
    static std::string path() { return dir_ + "/body.bin"; }

    // Inline statics can be defined inside the class, and they outlive the fixture object that
    // googletest builds anew for each test.
    static inline std::string dir_;
    static inline std::string bytes_;
    static inline std::unique_ptr<testsupport::LoopbackServer> server_;
};

// A body made of three parts: head, then the file's bytes from offset up to but not including
// offset + length, then tail.
struct Range {
    std::string head;
    std::uint64_t offset;
    std::uint64_t length;
    std::string tail;
};

// In order: the bare file; the whole file between a head and a tail; 65539 bytes from offset
// 1048583, so neither end is aligned; a length of zero, where the body is just the 19 bytes "only
// head and tail!"; and the last byte alone, at offset 3145768 of 3145769.
const Range kRanges[] = {
    {"", 0, 3 * 1024 * 1024 + 41, ""},      {"--head\r\n", 0, 3 * 1024 * 1024 + 41, "\r\n--tail--\r\n"},
    {"h", 1024 * 1024 + 7, 65536 + 3, "t"}, {"only head and tail", 100, 0, "!"},
    {"", 3 * 1024 * 1024 + 40, 1, ""},
};

TEST_F(FileBodyTest, HeadFileRangeAndTailArriveExactlyWithProgressToTheTotal) {
    for (const char* method : {"PUT", "POST"}) {
        for (const Range& r : kRanges) {
            SCOPED_TRACE(std::string(method) + " offset " + std::to_string(r.offset) + " length " +
                         std::to_string(r.length));
            // The expected body is cut from the copy in memory, not read back from the file.
            // substr shortens a range that runs past the end without complaint, so each range in
            // the table has to lie inside the file.
            const std::string expected = r.head + bytes_.substr(r.offset, r.length) + r.tail;
            auto req = request(method);
            req->setHTTPBodyFile(r.head, path(), r.offset, r.length, r.tail);
            std::string got, sentMethod;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
            bool finished = false, failed = false;
            // The handlers capture these locals by reference, so the wait below has to come before
            // the end of the loop body.
            ConnectionHandlers h;
            h.response = [&](const Ref<NSHTTPURLResponse>& res) {
                sentMethod = res->valueForHTTPHeaderField("X-Method");
            };
            h.data = [&](std::string_view block) { got.append(block); };
            h.finish = [&] { finished = true; };
            h.failure = [&](const Ref<NSError>&) { failed = true; };
            h.sent = [&](std::uint64_t sent, std::uint64_t total) { progress.emplace_back(sent, total); };
            NSURLConnection::stream(req, std::move(h));
            // Waits for either outcome, so a failure ends the wait at once instead of using up the
            // limit. The next line then insists that it was a finish.
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return finished || failed; }, 30));
            ASSERT_TRUE(finished);
            EXPECT_EQ(sentMethod, method);
            // Sizes are compared by value, which gives a readable message. The contents go through
            // EXPECT_TRUE because EXPECT_EQ would print both bodies, megabytes each, on a
            // mismatch.
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected);
            // Fatal, because back() on an empty vector is undefined.
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back().first, expected.size());
            EXPECT_EQ(progress.back().second, expected.size());
            // Each report must exceed the one before, so a repeated or falling count fails. With a
            // single report the loop has nothing to compare, and the checks on back() alone
            // decide.
            for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
        }
    }
}

TEST_F(FileBodyTest, AsynchronousRequestsSendTheFileToo) {
    auto req = request("PUT");
    // The body is 4098 bytes: "<", file bytes 5 to 4100, then ">".
    req->setHTTPBodyFile("<", path(), 5, 4096, ">");
    std::string got;
    // The value -1 means the callback has not run. The wait ends on any status from 0 up, so a
    // request that ends with status 0 also stops it and then fails the check for 200.
    long status = -1;
    NSURLConnection::sendAsynchronousRequest(
        req, [&](const Ref<NSHTTPURLResponse>& res, const Ref<NSData>& data, const Ref<NSError>&) {
            status = statusOf(res);
            got = data ? data->bytes() : "";
        });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return status >= 0; }, 30));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(got == "<" + bytes_.substr(5, 4096) + ">");
}

TEST_F(FileBodyTest, DelegateIsToldTheBytesSentUpToTheTotal) {
    registerProgressRecorder();
    auto recorder = objc::make<ProgressRecorder>();
    auto req = request("POST");
    // The head and tail add one byte each, so the totals to expect are 3145769 + 2 = 3145771.
    // Progress therefore covers the whole body and not just the part from the file.
    req->setHTTPBodyFile("a", path(), 0, bytes_.size(), "z");
    NSURLConnection::create(req, Value(recorder));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder->finished || recorder->failed; }, 30));
    ASSERT_TRUE(recorder->finished);
    EXPECT_EQ(recorder->expected, bytes_.size() + 2);
    EXPECT_EQ(recorder->last, bytes_.size() + 2);
    // The sum of the steps has to match the final total, which shows that no bytes were left out
    // of the reports or counted twice.
    EXPECT_EQ(recorder->deltas, bytes_.size() + 2);
    EXPECT_GE(recorder->reports, 1);
    EXPECT_TRUE(recorder->bytes == "a" + bytes_ + "z");
}

// The file's own error, whether it is missing or ends before its range.
TEST_F(FileBodyTest, AFileThatCannotBeReadFailsWithItsError) {
    struct Case {
        std::string path;
        std::uint64_t offset, length;
        long code;
    };
    // The second range starts ten bytes before the end and asks for 1000, so the file runs out 990
    // bytes short. No system call need fail for that, yet it is expected as EIO, while a missing
    // file gives ENOENT.
    const Case cases[] = {
        {dir_ + "/missing.bin", 0, 10, ENOENT},
        {path(), bytes_.size() - 10, 1000, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both ways of sending must give the same domain and code, so each case runs once through
        // stream and once through sendAsynchronousRequest.
        for (bool async : {false, true}) {
            auto req = request("PUT");
            // The tail is left out here and takes its default.
            req->setHTTPBodyFile("", c.path, c.offset, c.length);
            Ref<NSError> error;
            bool ended = false;
            if (async) {
                NSURLConnection::sendAsynchronousRequest(
                    req, [&](const Ref<NSHTTPURLResponse>&, const Ref<NSData>&, const Ref<NSError>& e) {
                        error = e;
                        ended = true;
                    });
            } else {
                ConnectionHandlers h;
                // A finish also ends the wait. A request that wrongly succeeds then fails at once
                // on the missing error, not after the full limit.
                h.finish = [&] { ended = true; };
                h.failure = [&](const Ref<NSError>& e) {
                    error = e;
                    ended = true;
                };
                NSURLConnection::stream(req, std::move(h));
            }
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return ended; }, 30));
            // Fatal, since the next lines read through the reference.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
            EXPECT_EQ(error->code(), c.code);
        }
    }
}

// The server answers 401, but the asynchronous call reports status 0 with the
// cancelled-authentication error and still hands over the body of the reply.
TEST_F(FileBodyTest, ARefusedBearerTokenIsStatusZeroAsForOtherBodies) {
    auto req = request("PUT");
    req->addValueForHTTPHeaderField("Bearer refused", "Authorization");
    req->setHTTPBodyFile("", path(), 0, 1000);
    long status = -1;
    long code = 0;
    std::string body;
    NSURLConnection::sendAsynchronousRequest(
        req, [&](const Ref<NSHTTPURLResponse>& res, const Ref<NSData>& data, const Ref<NSError>& e) {
            status = statusOf(res);
            code = errorCode(e.get());
            body = data ? data->bytes() : "";
        });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return status >= 0; }, 30));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(code, NSURLErrorUserCancelledAuthentication);
    EXPECT_EQ(body, "refused");
}

// Takes a request's head and some of its body, then hangs up without a
// reply, as a server that gave up on an upload does: its end is shut but
// the socket stays open, so the client is told by a close and no reset.
class HangUpServer {
public:
    // The address starts zeroed, so the port is 0 and the kernel picks a free one, which
    // getsockname then reads back. If any call fails, port_ stays 0 and no thread is started;
    // running() reports that and the destructor skips the join.
    HangUpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // Serves one connection and ends. The thread writes accepted_, and the destructor reads it
        // only after the join, so the two need no lock.
        thread_ = std::thread([this] {
            const int c = accepted_ = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            std::vector<char> buf(64 * 1024);
            std::size_t got = 0;
            // Counts bytes received, headers included. The last read may pass the mark by almost a
            // full 64 KiB buffer, so the amount taken is at least kTaken unless the client closes
            // first.
            while (got < kTaken) {
                const ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            ::shutdown(c, SHUT_RDWR);
        });
    }
    // Shutting the listener down first wakes a thread still waiting in accept, so the join can
    // return even if no client came. The descriptors are closed after the join, when the thread
    // can no longer be using them.
    ~HangUpServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (accepted_ >= 0) ::close(accepted_);
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
    bool running() const { return port_ > 0; }

    // 256 KiB, a 1024th of the 256 MiB body the test sends, so the hang-up comes early in the
    // upload.
    static constexpr std::size_t kTaken = 256 * 1024;

private:
    int listener_ = -1;
    int accepted_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// No answer to a body cut short is a lost connection, which an upload may
// resume, not a refusal.
TEST_F(FileBodyTest, AServerThatHangsUpMidBodyIsALostConnection) {
    HangUpServer server;
    ASSERT_TRUE(server.running());
    // Far more than the connection's buffers hold, so that the client is
    // still sending when the server stops reading.
    const std::string large = dir_ + "/large.bin";
    const std::uint64_t size = 256u << 20;
    // The comma expression creates the empty file first and then yields its path, because
    // resize_file needs a file that exists. Growing it this way gives 256 MiB that read as zeros
    // without writing them from here. The file goes when the suite removes dir_.
    std::filesystem::resize_file((writeFile(large, ""), large), size);
    // Built by hand because request() would point it at the echo server.
    auto req = NSMutableURLRequest::requestWithURL(Value(server.url()));
    req->setHTTPMethod("PUT");
    req->setHTTPBodyFile("", large, 0, size);
    Ref<NSError> error;
    bool ended = false;
    ConnectionHandlers h;
    h.finish = [&] { ended = true; };
    h.failure = [&](const Ref<NSError>& e) {
        error = e;
        ended = true;
    };
    NSURLConnection::stream(req, std::move(h));
    // A longer limit than the 30 of the other tests, as this body is far larger.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ended; }, 120));
    ASSERT_TRUE(error);
    EXPECT_EQ(errorCode(error.get()), NSURLErrorNetworkConnectionLost);
}

}  // namespace
}  // namespace httptest

/*
 * Checks how two kinds of trouble reach the caller of an asynchronous request: a certificate from
 * an unknown authority, and a server that accepts but does not answer. Both go through fetch,
 * which sends the request and turns the main loop until the callback has filled in a Result. The
 * TLS fixture starts an emulator with new test certificates for each test, and the silent server
 * is a bare listening socket.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "http_fixture.h"

using namespace foundation;
using objc::Ref;
using objc::Value;

namespace httptest {
namespace {

// A status of -1 means the callback has not run; a request that failed without an answer is
// expected to show 0 instead.
struct Result {
    bool done = false;
    long status = -1;
    long error = 0;
    std::string body;
};

// Makes the asynchronous call look synchronous. The callback writes into a local, so the loop is
// turned here until it has run. The check is EXPECT because googletest's ASSERT macros cannot be
// used in a function that returns a value.
Result fetch(const Ref<NSURLRequest>& r) {
    Result out;
    NSURLConnection::sendAsynchronousRequest(
        r, [&](const Ref<NSHTTPURLResponse>& resp, const Ref<NSData>& d, const Ref<NSError>& e) {
            out.done = true;
            out.status = statusOf(resp);
            out.error = errorCode(e.get());
            out.body = d ? d->bytes() : "";
        });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return out.done; }, 30));
    return out;
}

class TLSTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setClock(RunLoop::ClockKind::Virtual);
        served_ = std::make_unique<testsupport::ServedTree>("brimlet-tls");
        writeFile(served_->tree() + "/hello.txt", "hello over tls\n");
        // The certificates beside the tree, not served.
        auto made = cloudemu::makeTestCertificates(served_->dir());
        // Fatal, because the next line takes the value out of the result.
        ASSERT_TRUE(made) << made.error().message();
        certs_ = *made;
        cloudemu::TLSFiles files{certs_.certFile, certs_.keyFile};
        const auto started = served_->start({}, &files);
        emu_ = served_->emulator();
        ASSERT_TRUE(started) << started.error().message();
    }
    void TearDown() override {
        // The extra authority is set outside the fixture, so it is emptied here to keep it from
        // reaching later tests.
        setExtraCAFile("");
        RunLoop::main().runUntilIdle(30);
        emu_ = nullptr;
        served_.reset();
    }
    Ref<NSURLRequest> hello() {
        auto r = NSMutableURLRequest::requestWithURL(Value(emu_->baseURL() + "/1/files/dropbox/hello.txt"));
        r->addValueForHTTPHeaderField("Bearer " + emu_->issueTokens(cloudemu::Dropbox).access, "Authorization");
        return r;
    }
    std::unique_ptr<testsupport::ServedTree> served_;
    cloudemu::TestCertificates certs_;
    cloudemu::Emulator* emu_ = nullptr;
};

// The same server is asked twice and just the added authority changes between the two, so the
// refusal and the later success can be put down to it.
TEST_F(TLSTest, UnknownAuthorityIsRefusedAndTheAddedOneAccepted) {
    ASSERT_EQ(emu_->baseURL().rfind("https://", 0), 0u);
    setExtraCAFile("");
    Result refused = fetch(hello());
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.error, NSURLErrorServerCertificateUntrusted);

    setExtraCAFile(certs_.caFile);
    Result accepted = fetch(hello());
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "hello over tls\n");
}

// A server that accepts connections and never answers.
class SilentServer {
public:
    // With the port left at 0 the kernel picks a free one, read back by getsockname. Nothing calls
    // accept: connections wait in the listen queue, where a client can connect and send but gets
    // no reply.
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST(HTTPTimeout, AStalledAnswerEndsWithTimedOut) {
    RunLoop::main().setClock(RunLoop::ClockKind::Virtual);
    SilentServer silent;  // the kernel completes the handshake; nobody answers
    auto r = NSMutableURLRequest::requestWithURL(Value("http://127.0.0.1:" + std::to_string(silent.port()) + "/"));
    // Well below the limit of 30 in fetch, so the request's own timeout ends the wait and its
    // error can be checked.
    r->setTimeoutInterval(1);
    Result out = fetch(r);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.error, NSURLErrorTimedOut);
}

}  // namespace
}  // namespace httptest

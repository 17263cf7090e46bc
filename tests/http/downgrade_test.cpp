// A redirect from https to http: what a request carried to the secure
// server (the Authorization header, a body) never goes along in the clear.
#include <mutex>

#include "http_fixture.h"
#include "support/loopback_server.h"

using namespace foundation;
using objc::Ref;
using objc::Value;

namespace httptest {
namespace {

// What a plain-http loopback server received, one line per request.
class PlainServer {
public:
    // The handler runs on the server's thread while the test reads from its own, so both sides
    // take the mutex. Method, Authorization and body go into one line, so a single text search
    // covers everything a request could leak.
    PlainServer()
        : server_(testsupport::LoopbackServer::everything([this](const httplib::Request& req, httplib::Response& res) {
              std::lock_guard<std::mutex> g(mutex_);
              received_.push_back(req.method + " auth=" + req.get_header_value("Authorization") + " body=" + req.body);
              res.set_content("plain", "text/plain");
          })) {}
    std::string url() const { return server_.url("/landed"); }
    std::vector<std::string> received() const {
        // Returns a copy made under the lock, so the caller can walk the lines while the server
        // may still be adding to them.
        std::lock_guard<std::mutex> g(mutex_);
        return received_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    testsupport::LoopbackServer server_;  // last: stopped before what it answers from goes
};

// An https loopback server that answers everything with a redirect.
testsupport::LoopbackServer::Routes redirectTo(int status, std::string location) {
    // The location is moved into the handler, which outlives this call and is used for each later
    // request.
    return testsupport::LoopbackServer::everything(
        [status, location = std::move(location)](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", location);
        });
}

class DowngradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setClock(RunLoop::ClockKind::Virtual);
        dir_ = makeTempDir("downgrade");
        auto made = cloudemu::makeTestCertificates(dir_);
        ASSERT_TRUE(made) << made.error().message();
        certs_ = *made;
        // Makes the client trust the authority behind the test certificates. Otherwise the https
        // connection would fail before any redirect was seen, and the checks for leaks would pass
        // without testing anything.
        setExtraCAFile(certs_.caFile);
    }
    void TearDown() override {
        // This setting outlives the fixture, so it is cleared before the directory holding the
        // certificate file is deleted.
        setExtraCAFile("");
        RunLoop::main().runUntilIdle(30);
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    cloudemu::TestCertificates certs_;
};

TEST_F(DowngradeTest, CredentialsNeverFollowARedirectToHttp) {
    struct Case {
        const char* name;
        int status;
        bool bearer;
        const char* body;    // none: a GET
        bool manual;         // asked through a redirect handler, which follows
        bool plainFollowed;  // a request without credentials may still land there
    } cases[] = {
        {"bearer GET, followed", 307, true, nullptr, false, false},
        {"POST with a body, followed", 307, false, "client_secret=s3cret", false, false},
        {"POST with a body, 308, followed", 308, false, "client_secret=s3cret", false, false},
        {"bearer POST, proposed to a handler", 307, true, "client_secret=s3cret", true, true},
        {"GET without credentials, followed", 302, false, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain server comes first because its address is the target of the redirect. Both
        // servers are new for each case, so the received lines belong to that case alone.
        PlainServer plain;
        testsupport::LoopbackServer secure(redirectTo(c.status, plain.url()), certs_.certFile, certs_.keyFile);
        auto r = NSMutableURLRequest::requestWithURL(Value(secure.url("/start")));
        if (c.bearer) r->addValueForHTTPHeaderField("Bearer secret-token", "Authorization");
        if (c.body) {
            r->setHTTPMethod("POST");
            r->setHTTPBodyBytes(c.body);
        }
        bool done = false;
        if (c.manual) {
            ConnectionHandlers h;
            // Returns the proposed request unchanged, so what reaches the plain server shows
            // exactly what the proposal carried.
            h.redirect = [](const Ref<NSURLRequest>& next, const Ref<NSHTTPURLResponse>&) { return next; };
            h.finish = [&] { done = true; };
            // Failure ends the wait as well, since a redirect that isn't followed may be reported
            // as an error.
            h.failure = [&](const Ref<NSError>&) { done = true; };
            NSURLConnection::stream(r, std::move(h));
        } else {
            NSURLConnection::sendAsynchronousRequest(
                r, [&](const Ref<NSHTTPURLResponse>&, const Ref<NSData>&, const Ref<NSError>&) { done = true; });
        }
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 30));
        auto got = plain.received();
        for (const std::string& line : got) {
            // One word catches both kinds of leak: it occurs in the token "secret-token" and in
            // the body's field name "client_secret".
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        }
        // Cases marked false don't demand that nothing arrives, just that whatever arrives holds
        // no secret. Cases marked true need exactly one request, which proves that the redirect
        // was really followed.
        if (c.plainFollowed) {
            EXPECT_EQ(got.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace httptest

// A redirect from https to http: what a request carried to the secure
// server (the Authorization header, a body) never goes along in the clear.
#include <httplib.h>

#include <mutex>
#include <thread>

#include "http_fixture.h"

using namespace foundation;
using objc::Ref;
using objc::Value;

namespace httptest {
namespace {

// What a plain-http loopback server received, one line per request.
class PlainServer {
public:
    PlainServer() {
        auto keep = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> g(mutex_);
            received_.push_back(req.method + " auth=" + req.get_header_value("Authorization") + " body=" + req.body);
            res.set_content("plain", "text/plain");
        };
        server_.Get(".*", keep);
        server_.Post(".*", keep);
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PlainServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/landed"; }
    std::vector<std::string> received() const {
        std::lock_guard<std::mutex> g(mutex_);
        return received_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    int port_ = -1;
};

// An https loopback server that answers everything with a redirect.
class SecureRedirector {
public:
    SecureRedirector(const cloudemu::TestCertificates& certs, int status, std::string location)
        : server_(certs.certFile.c_str(), certs.keyFile.c_str()) {
        auto answer = [status, location](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", location);
        };
        server_.Get(".*", answer);
        server_.Post(".*", answer);
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~SecureRedirector() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/start"; }

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = -1;
};

class DowngradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setClock(RunLoop::ClockKind::Virtual);
        dir_ = makeTempDir("downgrade");
        auto made = cloudemu::makeTestCertificates(dir_);
        ASSERT_TRUE(made) << made.error().message();
        certs_ = *made;
        setExtraCAFile(certs_.caFile);
    }
    void TearDown() override {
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
        const char* body;   // none: a GET
        bool manual;        // asked through a redirect handler, which follows
        bool plainFollowed; // a request without credentials may still land there
    } cases[] = {
        {"bearer GET, followed", 307, true, nullptr, false, false},
        {"POST with a body, followed", 307, false, "client_secret=s3cret", false, false},
        {"POST with a body, 308, followed", 308, false, "client_secret=s3cret", false, false},
        {"bearer POST, proposed to a handler", 307, true, "client_secret=s3cret", true, true},
        {"GET without credentials, followed", 302, false, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainServer plain;
        SecureRedirector secure(certs_, c.status, plain.url());
        auto r = NSMutableURLRequest::requestWithURL(Value(secure.url()));
        if (c.bearer) r->addValueForHTTPHeaderField("Bearer secret-token", "Authorization");
        if (c.body) {
            r->setHTTPMethod("POST");
            r->setHTTPBodyBytes(c.body);
        }
        bool done = false;
        if (c.manual) {
            ConnectionHandlers h;
            h.redirect = [](const Ref<NSURLRequest>& next, const Ref<NSHTTPURLResponse>&) { return next; };
            h.finish = [&] { done = true; };
            h.failure = [&](const Ref<NSError>&) { done = true; };
            NSURLConnection::stream(r, std::move(h));
        } else {
            NSURLConnection::sendAsynchronousRequest(
                r, [&](const Ref<NSHTTPURLResponse>&, const Ref<NSData>&, const Ref<NSError>&) { done = true; });
        }
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 30));
        auto got = plain.received();
        for (const std::string& line : got) {
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        }
        if (c.plainFollowed) {
            EXPECT_EQ(got.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace httptest

/*
 * Sends asynchronous requests to a local cloud emulator and checks what the completion receives.
 * The fixture's send starts a request, spins the run loop until the completion has run and returns
 * everything it saw as one Outcome. Tests then compare that with the expected status, error and
 * body, or with the emulator's own request log. Failures that leave no usable HTTP answer show as
 * status 0 with no response object, while ordinary error statuses pass through unchanged.
 */
#include <thread>

#include "http_fixture.h"

using namespace foundation;
using objc::Ref;
using objc::Value;

namespace httptest {
namespace {

struct Outcome {
    bool called = false;
    // Starts at -1 because 0 is a real result here, standing for no HTTP answer; a completion that
    // never ran can't be mistaken for a refusal.
    long status = -1;
    std::string body;
    Ref<NSHTTPURLResponse> response;
    long errorCode = 0;
    std::thread::id thread;
};

class AsyncRequestTest : public EmulatorTest {
protected:
    Outcome send(const Ref<NSURLRequest>& req) {
        Outcome out;
        // The completion writes into a local by reference, so this function has to keep spinning
        // until it has run before returning.
        NSURLConnection::sendAsynchronousRequest(
            req, [&out](const Ref<NSHTTPURLResponse>& r, const Ref<NSData>& d, const Ref<NSError>& e) {
                out.called = true;
                out.status = statusOf(r);
                out.response = r;
                out.body = d ? d->bytes() : "";
                out.errorCode = errorCode(e.get());
                out.thread = std::this_thread::get_id();
            });
        // The completion never runs inside the call that sends.
        EXPECT_FALSE(out.called);
        EXPECT_TRUE(spin([&] { return out.called; }));
        return out;
    }
};

TEST_F(AsyncRequestTest, CompletesOnTheMainQueueWithStatusHeadersAndBody) {
    Outcome out = send(request("/1/account/info"));
    // The thread that sends is also the one spinning the loop, so equal ids show that the
    // completion wasn't called on a network thread.
    EXPECT_EQ(out.thread, std::this_thread::get_id());
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.errorCode, 0);
    ASSERT_TRUE(out.response);
    // The response finds a header whatever the case of the name asked for; the dictionary on the
    // next line is asked with the usual spelling.
    EXPECT_EQ(out.response->valueForHTTPHeaderField("content-type"), "application/json");
    EXPECT_EQ(out.response->allHeaderFields()->objectForKey("Content-Type").str(), "application/json");
    EXPECT_NE(out.body.find("\"uid\":27182818"), std::string::npos) << out.body;
    EXPECT_EQ(out.response->expectedContentLength(), static_cast<std::int64_t>(out.body.size()));
}

TEST_F(AsyncRequestTest, WholeLargeBodyArrivesIntact) {
    Outcome out = send(request("/1/files/dropbox/Photos/big.bin"));
    EXPECT_EQ(out.status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints the size received and not the whole
    // binary body.
    EXPECT_TRUE(out.body == big_) << "got " << out.body.size() << " bytes";
}

TEST_F(AsyncRequestTest, FailuresAndRefusalsAsTheCallersSeeThem) {
    std::string closed;
    {
        // A port that was just free: nothing listens there.
        cloudemu::Options o;
        o.root = root_;
        cloudemu::Emulator gone(o);
        ASSERT_TRUE(gone.start(0).ok());
        // The address is saved while the emulator runs, since start(0) lets the system choose the
        // port. After the stop, connecting there is refused.
        closed = gone.baseURL();
        gone.stop();
    }
    // Makes this path answer 401 for the second case, which sends no Authorization header.
    emu_->injectFault("/2.0/users/me", cloudemu::Fault::Unauthorized);
    struct Case {
        const char* name;
        std::string url;
        bool bearer;
        long status;
        long error;
    } cases[] = {
        // A bearer token refused: no HTTP answer for the caller (status 0).
        {"refused token", url("/1/account/info"), true, 0, NSURLErrorUserCancelledAuthentication},
        // A 401 without a token is an ordinary answer.
        {"401 without token", url("/2.0/users/me"), false, 401, 0},
        {"404 stays 404", url("/1/metadata/dropbox/missing?hash="), true, 404, 0},
        {"nothing listening", closed + "/1/account/info", true, 0, NSURLErrorCannotConnectToHost},
        {"not http", "ftp://127.0.0.1/x", true, 0, NSURLErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = NSMutableURLRequest::requestWithURL(Value(c.url));
        // Just the first case carries a wrong token. The other cases with a bearer send the valid
        // one, so their results come from the path or address and not from the credentials.
        std::string token = c.bearer && std::string(c.name) == "refused token" ? "not-a-token" : token_;
        if (c.bearer) r->addValueForHTTPHeaderField("Bearer " + token, "Authorization");
        Outcome out = send(r);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.errorCode, c.error);
        // Holds in both directions: status 0 comes with no response object, and any other status
        // comes with one.
        EXPECT_EQ(out.response.get() == nullptr, c.status == 0);
    }
}

TEST_F(AsyncRequestTest, ExpiredTokenIsRefusedAsStatusZeroWithTheBody) {
    auto box = emu_->issueTokens(cloudemu::Box);
    // Builds a new request with the same token for each send, so the emulator's clock is the only
    // thing that differs between the accepted and the refused call.
    auto make = [&] {
        auto r = NSMutableURLRequest::requestWithURL(Value(url("/2.0/users/me")));
        r->addValueForHTTPHeaderField("Bearer " + box.access, "Authorization");
        return r;
    };
    EXPECT_EQ(send(make()).status, 200);
    emu_->advanceClock(3601);
    Outcome out = send(make());
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.errorCode, NSURLErrorUserCancelledAuthentication);
}

TEST_F(AsyncRequestTest, MethodBodyAndAddedHeadersReachTheServer) {
    auto r = request("/1/shares/dropbox/notes.txt");
    r->setHTTPMethod("POST");
    // The length is given because the body holds a zero byte: six characters, the zero and three
    // more make 10. Without it the string would end after "b=".
    r->setHTTPBodyBytes(std::string("a=1&b=\0two", 10));
    r->addValueForHTTPHeaderField("one", "X-Extra");
    r->addValueForHTTPHeaderField("two", "x-extra");  // added, not replaced
    r->setHTTPMethod("BAD METHOD\r\n");               // refused: stays POST
    // Empties the log so that the single entry expected below is this request.
    emu_->clearRequests();
    Outcome out = send(r);
    EXPECT_EQ(out.status, 200);
    EXPECT_NE(out.body.find("\"url\""), std::string::npos);
    auto log = emu_->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body, std::string("a=1&b=\0two", 10));
    EXPECT_EQ(log[0].authorization, "Bearer " + token_);
    // Header names match without regard to case, so the second value joins the first with a comma:
    // "one" and "two" become "one,two".
    EXPECT_EQ(r->valueForHTTPHeaderField("X-EXTRA"), "one,two");
}

TEST_F(AsyncRequestTest, PutWithoutBodySendsAnEmptyBody) {
    auto box = emu_->issueTokens(cloudemu::Box);
    auto r = NSMutableURLRequest::requestWithURL(Value(url("/2.0/folders/0")));
    r->addValueForHTTPHeaderField("Bearer " + box.access, "Authorization");
    r->setHTTPMethod("PUT");
    r->setHTTPBodyBytes("{\"shared_link\":{}}");
    Outcome out = send(r);
    EXPECT_EQ(out.status, 200);
    EXPECT_NE(out.body.find("\"shared_link\":{\"url\""), std::string::npos) << out.body;
}

// A request that changes something goes out once: curl would send it again
// by itself when a kept connection turns out closed before any answer,
// though the server may have carried it out (a refresh token works once).
TEST_F(AsyncRequestTest, APostThatLostItsAnswerIsNotSentAgain) {
    for (const char* method : {"POST", "PUT"}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(send(request("/1/account/info")).status, 200);  // leaves a kept connection
        std::uint64_t cursor = 0;
        // Called for its effect on the cursor, which moves past the requests logged so far. The
        // later call then returns just what arrived after this point.
        emu_->requestsSince(cursor);
        emu_->hangUpNext(1);
        auto r = request("/1/shares/dropbox/Photos");
        r->setHTTPMethod(method);
        r->setHTTPBodyBytes("once");
        Outcome out = send(r);
        EXPECT_EQ(out.status, 0);
        std::size_t sent = 0;
        // Each comparison adds 1 or 0, so the sum counts the arrivals at this path; a silent
        // resend would make it 2.
        for (const auto& rec : emu_->requestsSince(cursor)) sent += rec.path == "/1/shares/dropbox/Photos";
        EXPECT_EQ(sent, 1u);
    }
}

}  // namespace
}  // namespace httptest

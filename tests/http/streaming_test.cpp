/*
 * Drives streaming connections against the emulator and checks which callbacks arrive, in what
 * order and with what contents. Recorder objects are registered as runtime classes and note each
 * callback as it comes; one test uses plain C++ handlers instead. Each test creates a connection,
 * turns the run loop until the recorder or handler reports an end, then compares the record with
 * what the emulator served. Cancelling and redirects are tested through what the delegate does or
 * answers inside its callbacks.
 */
#include "http_fixture.h"
#include "objc/class_builder.h"

using namespace foundation;
using objc::Object;
using objc::Ref;
using objc::Value;

namespace httptest {
namespace {

// A delegate reached by message send, as the platform reaches one.
class Recorder : public objc::NSObject {
public:
    // An expected length of -2 means no response object came, which keeps it apart from -1, the
    // value for a response of unknown length.
    void didReceiveResponse(Object* conn, Ref<NSHTTPURLResponse> r) {
        events.push_back("response");
        status = statusOf(r);
        expected = r ? r->expectedContentLength() : -2;
        location = r ? r->valueForHTTPHeaderField("Location") : "";
    }
    void didReceiveData(Object* conn, Ref<NSData> d) {
        // Consecutive blocks are noted as one "data" event, so the list does not depend on how the
        // network divided the body. Three blocks between response and finish still read response,
        // data, finish, while blocks holds 3.
        if (events.empty() || events.back() != "data") events.push_back("data");
        ++blocks;
        bytes += d ? d->bytes() : "";
        // Cancels from inside the callback, while the connection is still delivering, which is the
        // hardest moment for it to stop cleanly.
        if (cancelAfterFirstBlock) {
            if (auto* c = dynamic_cast<NSURLConnection*>(conn)) c->cancel();
        }
    }
    void didFinish(Object*) { events.push_back("finish"); }
    void didFail(Object*, Ref<NSError> e) {
        events.push_back("fail");
        error = errorCode(e.get());
    }
    // Looks at the last event alone, so anything arriving after a finish or fail would make this
    // false again.
    bool ended() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }

    std::vector<std::string> events;
    std::string bytes;
    int blocks = 0;
    long status = -1;
    std::int64_t expected = -2;
    std::string location;
    long error = 0;
    bool cancelAfterFirstBlock = false;
};

// Adds the redirect question: answers with `follow` (or nil).
class RedirectRecorder : public Recorder {
public:
    // Notes the URL of each proposed request, then returns the chosen request or nil. A nil answer
    // means the redirect is not followed.
    Value willSend(Object*, Ref<NSURLRequest> proposed, Ref<NSHTTPURLResponse> redirect) {
        asked.push_back(proposed ? proposed->urlString() : "");
        return follow ? Value(follow) : Value();
    }
    std::vector<std::string> asked;
    Ref<NSURLRequest> follow;
};

// The redirect class names HTTPTestRecorder as its superclass, so that one is registered first,
// and the four callbacks bound there serve both. The static initializer keeps repeated calls from
// SetUp from registering the names again.
void registerRecorders() {
    static bool done = [] {
        objc::ClassBuilder<Recorder>("HTTPTestRecorder", "NSObject")
            .method<&Recorder::didReceiveResponse>("connection:didReceiveResponse:")
            .method<&Recorder::didReceiveData>("connection:didReceiveData:")
            .method<&Recorder::didFinish>("connectionDidFinishLoading:")
            .method<&Recorder::didFail>("connection:didFailWithError:");
        objc::ClassBuilder<RedirectRecorder>("HTTPTestRedirectRecorder", "HTTPTestRecorder")
            .method<&RedirectRecorder::willSend>("connection:willSendRequest:redirectResponse:");
        return true;
    }();
    (void)done;
}

class StreamingTest : public EmulatorTest {
protected:
    void SetUp() override {
        // The base setup comes first, as it sets the clock, resets the emulator and issues the
        // token that request() uses.
        EmulatorTest::SetUp();
        registerRecorders();
    }
};

TEST_F(StreamingTest, DelegateGetsResponseBlocksAndFinishInOrder) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with length");
        emu_->setChunkedContent(chunked);
        auto rec = objc::make<Recorder>();
        // Sent as the platform's init selector, with the delegate as a value.
        auto conn = objc::make<NSURLConnection>();
        objc::send(conn, "initWithRequest:delegate:", Value(request("/1/files/dropbox/Photos/big.bin")), Value(rec));
        ASSERT_TRUE(spin([&] { return rec->ended(); }));
        EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "data", "finish"}));
        EXPECT_EQ(rec->status, 200);
        // A chunked answer does not state its size, so -1 is expected; otherwise it is the full
        // size of the file.
        EXPECT_EQ(rec->expected, chunked ? -1 : static_cast<std::int64_t>(big_.size()));
        EXPECT_TRUE(rec->bytes == big_) << rec->bytes.size() << " bytes";
        // The single "data" event hides the number of blocks, so this checks separately that the
        // body came in pieces.
        EXPECT_GT(rec->blocks, 1);
    }
}

TEST_F(StreamingTest, StatusesAndFaultsReachTheDelegateAsTheyAre) {
    // The three error statuses end in finish with error 0, because an HTTP error is still a
    // complete answer. The dropped connection keeps its status of 200, received before the break,
    // and ends in fail.
    struct Case {
        const char* name;
        cloudemu::Fault fault;
        std::vector<std::string> events;
        long status;
        long error;
    } cases[] = {
        // A streaming connection is told about a 401 itself (downloads react to it).
        {"401", cloudemu::Fault::Unauthorized, {"response", "data", "finish"}, 401, 0},
        {"404", cloudemu::Fault::NotFound, {"response", "data", "finish"}, 404, 0},
        {"500", cloudemu::Fault::ServerError, {"response", "data", "finish"}, 500, 0},
        {"dropped midway",
         cloudemu::Fault::DropMidway,
         {"response", "data", "fail"},
         200,
         NSURLErrorNetworkConnectionLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case injected, so each connection meets just its own fault.
        emu_->clearFaults();
        emu_->injectFault("/1/files/dropbox/Photos/big.bin", c.fault, 1);
        auto rec = objc::make<Recorder>();
        auto conn = NSURLConnection::create(request("/1/files/dropbox/Photos/big.bin"), Value(rec));
        ASSERT_TRUE(spin([&] { return rec->ended(); }));
        EXPECT_EQ(rec->events, c.events);
        EXPECT_EQ(rec->status, c.status);
        EXPECT_EQ(rec->error, c.error);
        // What did arrive before the break must be an exact prefix of the file: shorter than the
        // whole, with nothing altered or missing in between.
        if (c.fault == cloudemu::Fault::DropMidway) {
            EXPECT_LT(rec->bytes.size(), big_.size());
            EXPECT_EQ(rec->bytes, big_.substr(0, rec->bytes.size()));
        }
    }
}

TEST_F(StreamingTest, CancelStopsEveryCallbackAndReleasesTheLoop) {
    emu_->setThrottle(2 * 1024 * 1024);
    auto rec = objc::make<Recorder>();
    rec->cancelAfterFirstBlock = true;
    // Watches the recorder without keeping it alive, so the end of the test can see whether
    // anything else still holds it.
    objc::WeakRef<Recorder> weak(rec.get());
    {
        // The connection's reference is confined to this block and is gone before the expiry check
        // below.
        auto conn = NSURLConnection::create(request("/1/files/dropbox/Photos/big.bin"), Value(rec));
        ASSERT_TRUE(spin([&] { return rec->blocks > 0; }));
        EXPECT_TRUE(conn->isFinished());
    }
    // Nothing is owed to the loop any more; nothing else arrives.
    EXPECT_TRUE(RunLoop::main().runUntilIdle(30));
    // Checked apart from idleness: a cancelled transfer must also have given back the work it had
    // announced to the loop.
    EXPECT_EQ(RunLoop::main().outsideWork(), 0);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "data"}));
    EXPECT_EQ(rec->blocks, 1);
    EXPECT_LT(rec->bytes.size(), big_.size());
    // Drops the test's own reference. If the recorder is still alive after this, something else is
    // holding it.
    rec.reset();
    EXPECT_TRUE(weak.expired()) << "the connection still holds its delegate";
}

// The connection is cancelled before the loop has had a turn. The emulator's request list, emptied
// at the start, shows that nothing reached the server, and the empty event list shows that
// cancelling does not itself call the delegate.
TEST_F(StreamingTest, CancelBeforeTheLoopRunsSendsNothing) {
    emu_->clearRequests();
    auto rec = objc::make<Recorder>();
    auto conn = NSURLConnection::create(request("/1/account/info"), Value(rec));
    conn->cancel();
    EXPECT_TRUE(RunLoop::main().runUntilIdle(30));
    EXPECT_TRUE(rec->events.empty());
    EXPECT_TRUE(emu_->requests().empty());
}

// The handlers keep a running size, the largest block and the first 1000 bytes, so the test does
// not gather the body either.
TEST_F(StreamingTest, CppHandlersStreamWithoutHoldingTheWholeBody) {
    std::size_t total = 0, largest = 0;
    bool finished = false;
    std::string head;
    ConnectionHandlers h;
    h.data = [&](std::string_view block) {
        total += block.size();
        largest = std::max(largest, block.size());
        // Takes just what is still missing from the first 1000 bytes. With 600 held, a block of
        // 700 adds 400, and later blocks add nothing.
        if (head.size() < 1000) head.append(block.substr(0, 1000 - head.size()));
    };
    h.finish = [&] { finished = true; };
    // A failure ends the wait too; a body cut short then shows up in the size check.
    h.failure = [&](const Ref<NSError>&) { finished = true; };
    NSURLConnection::stream(request("/1/files/dropbox/Photos/big.bin"), h);
    ASSERT_TRUE(spin([&] { return finished; }));
    EXPECT_EQ(total, big_.size());
    EXPECT_EQ(head, big_.substr(0, 1000));
    // Blocks are bounded by the pause threshold plus one network read.
    EXPECT_LE(largest, (1u << 20) + 512 * 1024);
}

TEST_F(StreamingTest, RedirectHookDecidesWhetherToFollow) {
    // The decision is "deny", so the emulator answers with a redirect to localhost that carries
    // the error and the state. Nothing needs to listen there, as neither half of the test follows
    // it.
    std::string decide = "/oauth/decide?service=0&client_id=" + emu_->client(0).id +
                         "&redirect_uri=http%3A%2F%2Flocalhost&state=s1&decision=deny";
    {
        // nil: the redirect answer itself is delivered.
        auto rec = objc::make<RedirectRecorder>();
        auto conn = NSURLConnection::create(request(decide, false), Value(rec));
        ASSERT_TRUE(spin([&] { return rec->ended(); }));
        // Fatal, because the next line indexes the first entry.
        ASSERT_EQ(rec->asked.size(), 1u);
        // rfind with position 0 can match at the start alone, which makes this a prefix test.
        EXPECT_EQ(rec->asked[0].rfind("http://localhost", 0), 0u) << rec->asked[0];
        EXPECT_EQ(rec->status, 302);
        EXPECT_NE(rec->location.find("error=access_denied"), std::string::npos);
        EXPECT_NE(rec->location.find("state=s1"), std::string::npos);
        EXPECT_EQ(rec->events.back(), "finish");
    }
    {
        // Another request: that one is loaded instead.
        auto rec = objc::make<RedirectRecorder>();
        // Set before the connection is made, since the recorder reads it when the redirect is
        // proposed.
        rec->follow = NSURLRequest::requestWithURL(Value(url("/")));
        auto conn = NSURLConnection::create(request(decide, false), Value(rec));
        ASSERT_TRUE(spin([&] { return rec->ended(); }));
        // Loading the replacement must not raise the question again, so the count stays at one.
        EXPECT_EQ(rec->asked.size(), 1u);
        EXPECT_EQ(rec->status, 200);
        EXPECT_NE(rec->bytes.find("Cloud emulator"), std::string::npos);
        // After the hook's answer the connection reports the replacement as its current request,
        // not the one it was created with.
        EXPECT_EQ(conn->currentRequest()->urlString(), url("/"));
    }
}

}  // namespace
}  // namespace httptest

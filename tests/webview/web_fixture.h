/*
 * Lets a test drive a real web view against a local HTTP server, then read back what the delegate
 * was told and what the server received. A load first reaches shouldStart, which records the
 * request and may refuse it; a load of the server's addresses that goes on is logged and answered
 * on the server's own thread, and its outcome returns to the delegate as an event. The server
 * lives for a whole suite, while the delegate, the view and the log start afresh for each test.
 * Loads finish on the main run loop, so a test must call settle before it looks at results.
 */
#pragma once
// A web view with a recording delegate, and a small page server on
// 127.0.0.1 that logs what it was asked for.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/http/url_connection.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "uikit/web/ui_web_view.h"
#include "webkit/page.h"

namespace webtest {

using foundation::NSError;
using foundation::NSURLRequest;
using objc::Ref;
using objc::Value;
using uikit::UIWebView;

// The view reaches these methods by the selectors bound in registerClass, so a change to a
// signature here has to fit the selector there.
class RecordingDelegate : public objc::NSObject {
public:
    struct Asked {
        std::string url;
        std::string method;
        std::string body;
        // Stays -1 until shouldStart fills it in, a value that none of the navigation types has.
        long type = -1;
    };
    std::vector<Asked> asked;
    std::vector<std::string> events;  // "start", "finish", "fail CODE"
    // The delegate answers NO for addresses where this answers true.
    std::function<bool(const std::string& url)> refuse;

    // Records the request before it answers, so refused addresses are listed too and a test can
    // read a redirect that was caught.
    Value shouldStart(const Value& view, const Value& request, const Value& type) {
        auto* r = request.as<NSURLRequest>();
        EXPECT_TRUE(view.as<UIWebView>() != nullptr);
        Asked a;
        // A missing request is still recorded, with empty strings, so the number of entries equals
        // the number of times the view asked.
        if (r) {
            a.url = r->urlString();
            a.method = r->HTTPMethod();
            // A request without a body is stored as an empty string, which lets tests compare GET
            // and POST in the same way.
            a.body = r->HTTPBody() ? r->HTTPBody()->bytes() : "";
        }
        a.type = type.toInt();
        asked.push_back(a);
        // With refuse unset every load is allowed. The check comes first because calling an empty
        // std::function throws.
        return Value(!(refuse && refuse(a.url)));
    }
    void didStart(const Value&) { events.push_back("start"); }
    void didFinish(const Value&) { events.push_back("finish"); }
    void didFail(const Value&, const Value& error) {
        auto* e = error.as<NSError>();
        // Code 0 stands for an argument that was not an error object.
        events.push_back("fail " + std::to_string(e ? e->code() : 0));
    }

    static void registerClass() {
        // A local static is initialised once per process, so the class is registered a single time
        // although SetUp calls this before each test.
        static bool once = [] {
            objc::ClassBuilder<RecordingDelegate>("WebTestRecordingDelegate", "NSObject")
                .method<&RecordingDelegate::shouldStart>("webView:shouldStartLoadWithRequest:navigationType:")
                .method<&RecordingDelegate::didStart>("webViewDidStartLoad:")
                .method<&RecordingDelegate::didFinish>("webViewDidFinishLoad:")
                .method<&RecordingDelegate::didFail>("webView:didFailLoadWithError:");
            return true;
        }();
        (void)once;
    }
    std::vector<std::string> askedURLs() const {
        std::vector<std::string> out;
        for (const auto& a : asked) out.push_back(a.url);
        return out;
    }
};

// The routes are all in place before the listening thread starts. After that the handlers and the
// tests share only hits_, which is guarded by mutex_.
class PageServer {
public:
    // Goes through the input once, character by character, so an ampersand it has written is not
    // escaped again: "a&<" becomes "a&amp;&lt;". This is enough for text between tags, which is
    // the only place it is used.
    static std::string escaped(const std::string& s) {
        std::string out;
        for (char c : s) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
        return out;
    }
    PageServer() {
        // A connection is closed after one answer, so none stays open waiting for another request.
        srv_.set_keep_alive_max_count(1);
        // Logged before the answer goes out, so a client never gets ahead of the log.
        srv_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The path comes without its query, so a request for /echo?from=pic is logged as "GET
            // /echo".
            hits_.push_back(req.method + " " + req.path);
            // Unhandled passes the request on to the routes below; this handler only takes notes.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // /hop/N redirects to /hop/N-1 (each with its own status), /hop/0 to the page.
        srv_.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            int n = std::stoi(req.matches[1]);
            static const int statuses[] = {301, 302, 303, 307, 308};
            // The status follows from the number: /hop/2 answers 303 to /hop/1, that answers 302
            // to /hop/0, and that answers 301 to /page.
            res.status = statuses[n % 5];
            res.set_header("Location", n == 0 ? "/page" : "/hop/" + std::to_string(n - 1));
            (void)this;
        });
        srv_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><head><title>Landing  page</title><style>p{}</style></head><body>"
                            "<h1>Welcome</h1><p>Read the <a href=\"docs/intro.html?x=1#top\">introduction\n  notes</a> "
                            "or <a id=\"out\" href=\"https://example.invalid/\">leave</a>.</p>"
                            "<script>var hidden = 1;</script></body></html>",
                            "text/html; charset=utf-8");
        });
        srv_.Get("/docs/intro.html", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                "<html><head><title>Intro</title></head><body><p>x=" + req.get_param_value("x") + "</p></body></html>",
                "text/html");
        });
        srv_.Get("/form", [](const httplib::Request&, httplib::Response& res) {
            // The first form has a query in its action, which a GET submission replaces with the
            // fields. The second has the relative action "echo", a disabled field, a select and a
            // line break in its text area. The third holds the two decision buttons.
            res.set_content(
                "<html><head><title>Forms</title></head><body>"
                "<form action=\"/echo?dropped=1\" method=\"get\">"
                "<input type=\"text\" name=\"q\" value=\"a b&c\"><input type=\"hidden\" name=\"lang\" value=\"en\">"
                "<input type=\"checkbox\" name=\"safe\" checked><input type=\"checkbox\" name=\"off\" value=\"1\">"
                "<input type=\"submit\" name=\"go\" value=\"Search\"><input type=\"submit\" name=\"other\" "
                "value=\"Lucky\">"
                "</form>"
                "<form action=\"echo\" method=\"POST\">"
                "<input name=\"user\" value=\"r&amp;q\"><input name=\"dis\" value=\"x\" disabled>"
                "<select name=\"size\"><option>S</option><option value=\"m\" selected>Medium</option></select>"
                "<textarea name=\"note\">two\nlines</textarea>"
                "<button name=\"act\" value=\"save\">Save  it</button>"
                "</form>"
                "<form action=\"/echo\" method=\"post\"><button type=\"submit\" name=\"decision\" value=\"allow\">Allow"
                " access</button><input type=\"submit\" name=\"decision\" value=\"Deny\"></form>"
                "</body></html>",
                "text/html");
        });
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            // Query and form fields as the server decoded them, then the raw body.
            std::string query;
            // Each pair ends in a semicolon, so a=1&b=2 is printed as "a=1;b=2;".
            for (const auto& [k, v] : req.params) query += k + "=" + v + ";";
            res.set_content("<html><head><title>Echo</title></head><body><p id=\"m\">" + req.method + "</p><p>" +
                                escaped(query) + "</p><p>type=" + req.get_header_value("Content-Type") + "</p><pre>" +
                                escaped(req.body) + "</pre></body></html>",
                            "text/html");
        };
        srv_.Get("/echo", echo);
        srv_.Post("/echo", echo);
        srv_.Post("/post-then-see", [](const httplib::Request&, httplib::Response& res) {
            // After a 303 the client goes on with GET, so the echo page then shows GET although a
            // POST was sent.
            res.status = 303;
            res.set_header("Location", "/echo?after=post");
        });
        srv_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            // The error status comes with a readable page, so a test can see whether the view
            // shows the body all the same.
            res.status = 404;
            res.set_content("<html><head><title>Not here</title></head><body>gone</body></html>", "text/html");
        });
        srv_.Get("/plain",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("just <text>", "text/plain"); });
        // The port is bound before the thread starts, so url gives the right address as soon as
        // the constructor returns.
        port_ = srv_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { srv_.listen_after_bind(); });
    }
    ~PageServer() {
        // stop makes listen_after_bind return, and the join then waits for the thread. The order
        // matters: joining first would wait forever, and destroying a thread that is still
        // joinable ends the program.
        srv_.stop();
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return port_ > 0; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy made under the lock, so the caller can go through it while the server thread
    // adds more.
    std::vector<std::string> hits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return hits_;
    }
    void clearHits() {
        std::lock_guard<std::mutex> lock(mutex_);
        hits_.clear();
    }

private:
    httplib::Server srv_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> hits_;
    // Not positive until a bind succeeds, which is what ok tests.
    int port_ = -1;
};

class WebViewTest : public ::testing::Test {
protected:
    // A derived fixture with its own SetUpTestSuite has to call this one, or server_ is still null
    // when SetUp uses it.
    static void SetUpTestSuite() { server_ = new PageServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->ok());
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        RecordingDelegate::registerClass();
        // The server outlives the single test, so requests logged by an earlier one are dropped.
        server_->clearHits();
        delegate = objc::make<RecordingDelegate>();
        web = UIWebView::create({{0, 0}, {320, 480}});
        web->setDelegate(Value(delegate));
    }
    // Work still queued is run out here so that it cannot reach into the next test, and a loop
    // that does not become idle fails this one. An override must call this after its own clean-up.
    void TearDown() override { EXPECT_TRUE(foundation::RunLoop::main().runUntilIdle(30)); }

    static Ref<NSURLRequest> get(const std::string& url) {
        return foundation::NSMutableURLRequest::requestWithURL(Value(url));
    }
    // Runs the loop until the view has settled.
    bool settle() { return foundation::RunLoop::main().runUntilIdle(30); }
    // Gives an empty string while no page is loaded, so it can be used in failure messages.
    std::string pageText() const { return web->page() ? web->page()->text() : std::string(); }

    static inline PageServer* server_ = nullptr;
    Ref<RecordingDelegate> delegate;
    Ref<UIWebView> web;
};

}  // namespace webtest

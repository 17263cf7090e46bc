// Acting as the user on what the rest of the platform does meanwhile: requests
// in flight, panels that dim the screen, and what a script may print.
#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "ui_fixture.h"
#include "automation/automation.h"
#include "automation/script.h"
#include "automation/settle.h"
#include "foundation/http/url_connection.h"
#include "uikit/controls/ui_control.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/graphics/ui_color.h"

namespace uitest {
namespace {

using automation::Script;
using foundation::NSURLConnection;

class ActingActor : public objc::NSObject {
public:
    std::function<void()> run;
    void act(const Value&) {
        if (run) run();
    }
};

Ref<ActingActor> makeActor(std::function<void()> run) {
    static const bool registered = [] {
        objc::ClassBuilder<ActingActor>("TestActingActor", "NSObject").method<&ActingActor::act>("act:");
        return true;
    }();
    (void)registered;
    auto a = objc::make<ActingActor>();
    a->run = std::move(run);
    return a;
}

Ref<UIButton> addButton(UIView* parent, const std::string& title, const Ref<ActingActor>& actor, double y = 100) {
    auto b = UIButton::create({{20, y}, {200, 40}}, UIButtonTypeRoundedRect);
    b->setTitleForState(title, UIControlStateNormal);
    b->addTargetActionForControlEvents(Value(actor), objc::sel_registerName("act:"), UIControlEventTouchUpInside);
    parent->addSubview(b);
    return b;
}

// A loopback server whose answers wait until the test lets them go: "/held"
// answers whole, "/stream" sends a first block and then holds the rest.
class HoldingServer {
public:
    HoldingServer() {
        server_.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            waitForRelease();
            res.set_content("done", "text/plain");
        });
        server_.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // Ends early when the client went away, so that stopping
                // the server does not wait for it.
                if (!sink.write("first", 5)) return false;
                while (!isReleased())
                    if (!sink.is_writable()) return false;
                    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
                sink.done();
                return true;
            });
        });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Stopping a server that has not started listening yet does not stop it.
        while (port_ > 0 && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HoldingServer() {
        release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    void release() {
        std::lock_guard<std::mutex> g(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    Ref<foundation::NSURLRequest> request(const std::string& path) const {
        return foundation::NSURLRequest::requestWithURL(Value("http://127.0.0.1:" + std::to_string(port_) + path));
    }
    bool listening() const { return port_ > 0; }

private:
    bool isReleased() {
        std::lock_guard<std::mutex> g(mutex_);
        return released_;
    }
    void waitForRelease() {
        std::unique_lock<std::mutex> g(mutex_);
        cv_.wait_for(g, std::chrono::seconds(30), [this] { return released_; });
    }
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    int port_ = -1;
};

// A tap that sends a request whose answer shows the next button: the next
// line of the script finds it without a `wait`.
TEST_F(UIFixture, AnActionWaitsForARequestWhoseAnswerChangesTheScreen) {
    HoldingServer server;
    ASSERT_TRUE(server.listening());
    auto root = objc::make<LogController>("Root", nullptr);
    show(UINavigationController::create(root));
    runLoop();
    int nexts = 0;
    auto onNext = makeActor([&] { ++nexts; });
    auto onGo = makeActor([&] {
        NSURLConnection::sendAsynchronousRequest(
            server.request("/held"), [&](auto&, auto&, auto&) { addButton(root->view(), "Next", onNext, 200); });
        server.release();
    });
    addButton(root->view(), "Go", onGo);
    std::ostringstream out, err;
    EXPECT_EQ(Script().runText("tap button \"Go\"\ntap button \"Next\"\n", out, err), 0) << err.str();
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(NSURLConnection::asynchronousRequestsInFlight(), 0);
    runLoop();  // a completion still owed must not outlive what it uses
}

TEST_F(UIFixture, ARequestThatDoesNotAnswerInTimeIsNamedAsWhatKeepsTheScreenBusy) {
    HoldingServer server;
    ASSERT_TRUE(server.listening());
    bool answered = false;
    NSURLConnection::sendAsynchronousRequest(server.request("/held"), [&](auto&, auto&, auto&) { answered = true; });
    EXPECT_EQ(NSURLConnection::asynchronousRequestsInFlight(), 1);
    auto r = automation::settle(1);
    ASSERT_FALSE(r);
    EXPECT_EQ(foundation::errorText(r), "the screen is still busy after 1 s: a network request");
    server.release();
    auto settled = automation::settle();
    EXPECT_TRUE(settled) << foundation::errorText(settled);
    EXPECT_TRUE(answered);
    EXPECT_EQ(NSURLConnection::asynchronousRequestsInFlight(), 0);
}

// A download streams for as long as it takes; every action meanwhile must
// still go ahead, whether the transfer reports to handlers or a delegate.
TEST_F(UIFixture, AStreamingTransferDoesNotHoldActions) {
    HoldingServer server;
    ASSERT_TRUE(server.listening());
    const struct {
        const char* name;
        std::function<Ref<NSURLConnection>()> start;
    } cases[] = {
        {"handlers", [&] { return NSURLConnection::stream(server.request("/stream"), {}); }},
        {"delegate", [&] { return NSURLConnection::create(server.request("/stream"), Value()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = c.start();
        EXPECT_EQ(NSURLConnection::asynchronousRequestsInFlight(), 0);
        auto settled = automation::settle(5);
        EXPECT_TRUE(settled) << foundation::errorText(settled);
        EXPECT_FALSE(connection->isFinished());
        connection->cancel();
    }
}

// A panel over the lower half with the rest of the screen dimmed, as the
// cloud browser's bookmarks show; a tap on the dimmed area closes it.
class PanelTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        root = objc::make<LogController>("Root", nullptr);
        nav = UINavigationController::create(root);
        show(nav);
        nav->pushViewControllerAnimated(objc::make<LogController>("Inner", nullptr), false);
        runLoop();
    }
    void openPanel() {
        UIView* container = nav->view();
        dimming = UIView::create(container->bounds());
        dimming->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.5));
        dimming->addGestureRecognizer(UITapGestureRecognizer::create(Value(closer), "act:"));
        container->addSubview(dimming);
        double w = container->bounds().size.width, h = container->bounds().size.height;
        panel = UIView::create({{0, h / 2}, {w, h / 2}});
        container->addSubview(panel);
    }
    bool panelShown() const { return panel && panel->superview(); }

    Ref<UIViewController> root;
    Ref<UINavigationController> nav;
    Ref<UIView> dimming, panel;
    Ref<ActingActor> closer = makeActor([this] {
        dimming->removeFromSuperview();
        panel->removeFromSuperview();
    });
};

TEST_F(PanelTest, TapOutsideAndTapBackLandOnTheDimmedAreaAndCloseThePanel) {
    for (const char* line : {"tap outside", "tap back"}) {
        SCOPED_TRACE(line);
        openPanel();
        std::ostringstream out, err;
        EXPECT_EQ(Script().runText(std::string(line) + "\n", out, err), 0) << err.str();
        EXPECT_FALSE(panelShown());
        EXPECT_EQ(nav->topViewController()->title(), "Inner") << "the touch went to the dimmed area, not the bar";
    }
    // With the panel closed, back goes back.
    ASSERT_TRUE(automation::tapBack());
    runLoop();
    EXPECT_EQ(nav->topViewController()->title(), "Root");
}

TEST_F(PanelTest, AViewThatDimsNothingIsNoPlaceToTapOutside) {
    openPanel();
    panel->removeFromSuperview();  // nothing above the dimming: not a panel's
    EXPECT_EQ(foundation::errorText(automation::tapOutside()), "nothing to tap outside of");
}

TEST_F(UIFixture, PrintAloneListsWhatCanBePrinted) {
    show(UINavigationController::create(objc::make<LogController>("Root", nullptr)));
    runLoop();
    std::ostringstream out, err;
    EXPECT_EQ(Script().runText("print\n", out, err), 0) << err.str();
    for (const char* line : {"  print screen  prints the window as a tree of controllers and views\n",
                             "  print alerts  prints the alerts and action sheets shown\n"})
        EXPECT_NE(out.str().find(line), std::string::npos) << line << "\n" << out.str();
    std::ostringstream out2, err2;
    EXPECT_EQ(Script().runText("print nothing\n", out2, err2), 1);
    EXPECT_EQ(err2.str(), "line 1: nothing called 'nothing' to print; print lists what can be\n");
}

}  // namespace
}  // namespace uitest

// `brimlet serve` as a person uses it: a real browser (headless Chromium,
// driven over the WebDriver protocol) opens the page, clicks on the
// device's screen and sees what the device then shows; and requests that
// lack the secret or come from another origin are refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "serve/child_program.h"
#include "support/subprocess.h"

namespace {

using Clock = std::chrono::steady_clock;
using serve_test::Child;
using serve_test::eventually;

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads back which one it
// was. The socket is closed again so that the caller's program can bind the number itself; the
// result tells what was free at that moment and reserves nothing. If bind or getsockname fails,
// the result is -1.
int freeLoopbackPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so sin_port stays 0, the value that asks bind for any unused port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    // getsockname overwrites the address that bind was given, and its port is in network byte
    // order, hence the ntohs.
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Escapes quotes and backslashes and passes other bytes through, so UTF-8 text survives but the
// caller must not hand in raw control characters such as a newline. The text say "hi" comes out as
// "say \"hi\"" with its outer quotes.
std::string jsonQuoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A string value of a key in a small JSON reply (enough for WebDriver's).
std::string jsonField(const std::string& body, const std::string& key) {
    std::smatch m;
    // The captured group is a run of plain characters or backslash pairs, so an escaped quote does
    // not end the value. The first match wins at whatever depth it stands, and a number, null or
    // object as the value does not match. The key goes into the pattern unescaped and must
    // therefore be a plain word.
    if (std::regex_search(body, m, std::regex("\"" + key + "\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\""))) {
        std::string v = m[1];
        std::string out;
        // Undoes the escapes: backslash and n become a newline, and after another backslash the
        // next character is kept as it stands. The bound check keeps a last lone backslash from
        // reading past the end.
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) {
                ++i;
                out += v[i] == 'n' ? '\n' : v[i];
            } else {
                out += v[i];
            }
        }
        return out;
    }
    // A missing key and an empty value look the same to the caller.
    return {};
}

// Each test starts its own serve process and learns the port and the key from the address that
// process prints. The tests then build their requests from port_ and key_, or hand the whole url_
// to a browser.
class Serve : public ::testing::Test {
protected:
    void SetUp() override {
        // With port 0 the number is not known beforehand; it has to be read from the output below,
        // and two runs side by side do not compete for one port.
        serve_.emplace(BRIMLET_TOOL_PATH, std::vector<std::string>{"serve", "--port", "0"});
        // Group 0 is the whole address, group 1 the port and group 2 the key of 32 lower-case
        // hexadecimal digits.
        auto m = serve_->waitFor(std::regex(R"(http://127\.0\.0\.1:(\d+)/\?key=([0-9a-f]{32}))"),
                                 std::chrono::seconds(90));
        // The match is dereferenced below, so a missing address must end the set-up here.
        // GoogleTest then does not run the test body.
        ASSERT_TRUE(m) << "serve printed no address:\n" << serve_->seen();
        url_ = (*m)[0];
        port_ = std::stoi((*m)[1]);
        key_ = (*m)[2];
    }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);
        c.set_connection_timeout(5, 0);
        return c;
    }

    // Empty until SetUp starts the program, because GoogleTest constructs the fixture before it
    // calls SetUp.
    std::optional<Child> serve_;
    std::string url_, key_;
    int port_ = 0;
};

// Three things are checked apart: the key, the Origin header and the Host header. A refused row in
// the table has just one of them wrong, so its 403 can be put down to that one check.
TEST_F(Serve, RequestsWithoutTheKeyOrFromElsewhereAreRefused) {
    const std::string self = "127.0.0.1:" + std::to_string(port_);
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"the page with its key", "/?key=" + key_, {}, 200},
        {"the screen with its key", "/screen.png?key=" + key_, {}, 200},
        {"no key", "/", {}, 403},
        {"no key for the screen", "/screen.png", {}, 403},
        {"a wrong key", "/state?key=" + std::string(32, '0'), {}, 403},
        {"the key cut short", "/state?key=" + key_.substr(0, 31), {}, 403},
        {"another origin", "/state?key=" + key_, {{"Origin", "http://evil.test"}}, 403},
        {"a loopback origin on another port", "/state?key=" + key_, {{"Origin", "http://127.0.0.1:1"}}, 403},
        {"its own origin", "/state?key=" + key_, {{"Origin", "http://" + self}}, 200},
        {"a name that resolves here", "/state?key=" + key_, {{"Host", "rebound.test:" + std::to_string(port_)}}, 403},
        {"localhost by name", "/state?key=" + key_, {{"Host", "localhost:" + std::to_string(port_)}}, 403},
    };
    auto c = client();
    for (const auto& k : cases) {
        auto r = c.Get(k.path.c_str(), k.headers);
        // An httplib result is false when no HTTP answer came at all; reading its status would
        // then be invalid, so the test stops here.
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, k.status) << k.what << "\n" << r->body;
        // A PNG file starts with the byte 0x89 and the letters PNG. A refusal must not carry the
        // picture along with its 403 status.
        if (k.status == 403) {
            EXPECT_EQ(r->body.find("\x89PNG"), std::string::npos) << k.what;
        }
    }
    // An action from another page is refused and never runs.
    auto r = c.Post(("/action?key=" + key_).c_str(), {{"Origin", "http://evil.test"}}, "compose", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    // The state includes the log of action lines, so the word compose would turn up there if the
    // refused line had been taken.
    auto state = c.Get(("/state?key=" + key_).c_str());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->body.find("compose"), std::string::npos) << state->body;
    // The same action from the page itself runs.
    auto good = c.Post(("/action?key=" + key_).c_str(), "print screen", "text/plain");
    // This request has no Origin header. Its absence is accepted when the key is right; a header
    // that is present has to match.
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    EXPECT_NE(good->body.find("\"ok\":true"), std::string::npos) << good->body;
}

// The HTTP status says whether the request was let in, and the JSON says how the action went. An
// unknown command is therefore a 200 with "ok":false, while a refusal is a 403 with a plain text
// reason.
TEST_F(Serve, AnActionAnswersWhatItPrintedOrWhyItFailedAndARefusalSaysWhy) {
    const std::string self = "127.0.0.1:" + std::to_string(port_);
    auto c = client();
    struct Action {
        const char* line;
        const char* answer;  // a part of the JSON reply
    };
    // The failing lines go wrong in different ways: an unknown command, a word in place of a
    // number, a missing number and a quote left open. The longpress row leaves out the ok and
    // output fields, so it pins down the error text alone.
    const Action actions[] = {
        {"print downloads", R"("ok":true,"output":"","error":"")"},
        {"frobnicate", R"("ok":false,"output":"","error":"unknown command 'frobnicate'")"},
        {"wait soon", R"("ok":false,"output":"","error":"wait needs a number of seconds, not 'soon'")"},
        {"longpress at 3", R"("error":"longpress at needs two numbers, the point's x and y in the window")"},
        {"tap \"unclosed", R"("ok":false,"output":"","error":"unclosed quote")"},
    };
    for (const auto& a : actions) {
        auto r = c.Post(("/action?key=" + key_).c_str(), a.line, "text/plain");
        ASSERT_TRUE(r) << a.line;
        EXPECT_EQ(r->status, 200) << a.line;
        // The reply is searched as raw text, so the order of the fields and the lack of spaces
        // between them are part of what is expected.
        EXPECT_NE(r->body.find(a.answer), std::string::npos) << a.line << "\n" << r->body;
    }
    // The log keeps each failure with its line.
    auto state = c.Get(("/state?key=" + key_).c_str());
    ASSERT_TRUE(state);
    EXPECT_NE(state->body.find(R"("line":"frobnicate","output":"","error":"unknown command 'frobnicate'")"),
              std::string::npos)
        << state->body;

    struct Refusal {
        const char* what;
        std::string path;
        httplib::Headers headers;
        std::string body;
    };
    // The whole body is compared, with its final newline. The reasons for a wrong Origin and a
    // wrong Host quote the expected value, so they are built from the port of this run.
    const Refusal refusals[] = {
        {"no key", "/state", {}, "refused: missing or wrong key\n"},
        {"another origin",
         "/state?key=" + key_,
         {{"Origin", "http://evil.test"}},
         "refused: Origin is not http://" + self + "\n"},
        {"another host", "/state?key=" + key_, {{"Host", "rebound.test"}}, "refused: Host is not " + self + "\n"},
    };
    for (const auto& k : refusals) {
        auto r = c.Get(k.path.c_str(), k.headers);
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, 403) << k.what;
        EXPECT_EQ(r->body, k.body) << k.what;
    }
}

// A WebDriver session of headless Chromium.
class Browser {
public:
    // Makes no session yet: open() has to succeed before the other calls, because their paths
    // contain the session id. The long read timeout leaves room for Chromium to start, since
    // chromedriver answers the session request after that.
    explicit Browser(int port) : http_("127.0.0.1", port) {
        http_.set_read_timeout(60, 0);
        http_.set_connection_timeout(5, 0);
    }
    bool open() {
        auto r = http_.Post("/session",
                            R"({"capabilities":{"alwaysMatch":{"browserName":"chrome","goog:chromeOptions":{)"
                            R"("binary":"/usr/bin/chromium","args":["--headless=new","--no-sandbox",)"
                            R"("--disable-gpu","--window-size=1100,800"]}}}})",
                            "application/json");
        // Either nothing answered or chromedriver refused; its reply is kept because it usually
        // names the reason, and the caller prints it through failure().
        if (!r || r->status != 200) {
            failure_ = r ? r->body : "no answer from chromedriver";
            return false;
        }
        session_ = jsonField(r->body, "sessionId");
        // A 200 reply without a session id counts as a failure too, though failure_ then stays
        // empty.
        return !session_.empty();
    }
    // Ending the session makes chromedriver close its Chromium, so the driver must still be
    // running at this point. Without a session there is nothing to end.
    ~Browser() {
        if (!session_.empty()) http_.Delete(("/session/" + session_).c_str());
    }
    // A method other than GET is sent as POST. The body defaults to an empty JSON object because
    // WebDriver expects an object even from commands without parameters. The HTTP status is not
    // looked at: an error reply comes back as text, and no answer comes back as an empty string.
    std::string call(const std::string& method, const std::string& path, const std::string& body = "{}") {
        const std::string full = "/session/" + session_ + path;
        auto r = method == "GET" ? http_.Get(full.c_str()) : http_.Post(full.c_str(), body, "application/json");
        return r ? r->body : std::string();
    }
    // Returns the handle by which later calls name the element, or an empty string if the selector
    // finds nothing. The handle belongs to the document now loaded, so it must be looked up again
    // after a navigation.
    std::string element(const std::string& css) {
        auto body = call("POST", "/element", R"({"using":"css selector","value":)" + jsonQuoted(css) + "}");
        std::smatch m;
        // WebDriver wraps the handle in an object whose key starts with "element-"; a value like
        // {"element-6066":"e1"} gives e1. The raw string needs its own delimiter because the
        // pattern itself contains a closing parenthesis followed by a quote.
        if (std::regex_search(body, m, std::regex(R"re("element-[^"]*"\s*:\s*"([^"]+)")re"))) return m[1];
        return {};
    }
    // WebDriver gives the text as rendered, and jsonField turns its escaped line breaks back into
    // real ones.
    std::string text(const std::string& element) {
        return jsonField(call("GET", "/element/" + element + "/text"), "value");
    }
    void click(const std::string& element) { call("POST", "/element/" + element + "/click"); }
    void type(const std::string& element, const std::string& text) {
        call("POST", "/element/" + element + "/value", R"({"text":)" + jsonQuoted(text) + "}");
    }
    // Returns the whole JSON reply, not the bare result. Callers read it with jsonField, which
    // finds quoted values only, so a script should return a string rather than a number.
    std::string script(const std::string& js) {
        return call("POST", "/execute/sync", R"({"script":)" + jsonQuoted(js) + R"(,"args":[]})");
    }
    // A press of the mouse at a point of the element, from its top left.
    void clickAt(const std::string& element, int x, int y, int heldMs = 0) {
        // WebDriver accepts an element as the origin of a pointer move when its handle stands
        // under this fixed key.
        const std::string origin = R"({"element-6066-11e4-a52e-4f735466cecf":")" + element + "\"}";
        // Offsets count from the element's centre.
        const std::string size = script(
            "const r = document.getElementById('screen').getBoundingClientRect(); return r.width + 'x' + r.height;");
        std::smatch m;
        int w = 0, h = 0;
        // Takes the whole-number part of both sides: 320.5x480 gives 320 and 480. If the script
        // gave no size, both stay 0 and the point is used as the offset unchanged.
        if (std::regex_search(size, m, std::regex(R"((\d+)(?:\.\d+)?x(\d+))"))) {
            w = std::stoi(m[1]);
            h = std::stoi(m[2]);
        }
        // On a screen of 320 by 480 the point (160, 420) becomes the offset (0, 180), and (10, 20)
        // becomes (-150, -220).
        const int ox = x - w / 2, oy = y - h / 2;
        // One sequence for one mouse: move, press, wait, release. The move comes first so that the
        // press lands on the point, and the pause between press and release is what makes a click
        // into a longer hold.
        call("POST", "/actions",
             R"({"actions":[{"type":"pointer","id":"mouse","parameters":{"pointerType":"mouse"},"actions":[)"
             R"({"type":"pointerMove","duration":0,"origin":)" +
                 origin + ",\"x\":" + std::to_string(ox) + ",\"y\":" + std::to_string(oy) +
                 R"(},{"type":"pointerDown","button":0},{"type":"pause","duration":)" + std::to_string(heldMs) +
                 R"(},{"type":"pointerUp","button":0}]}]})");
    }
    const std::string& failure() const { return failure_; }

private:
    httplib::Client http_;
    std::string session_, failure_;
};

// The page of `brimlet serve` open in headless Chromium, with what a person
// does there: click the screen, type a line, read the log.
class ServeInBrowser : public Serve {
protected:
    // The steps build on one another: serve gives the address, chromedriver must answer before a
    // session can be opened, and the page must be loaded before its elements can be looked up.
    void SetUp() override {
        Serve::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the set-up would go on with no address.
        if (HasFatalFailure()) return;
        // A machine without the browser skips these tests instead of failing them.
        if (!std::filesystem::exists("/usr/bin/chromium") || !std::filesystem::exists("/usr/bin/chromedriver"))
            GTEST_SKIP() << "chromium and chromium-driver are not installed (scripts/setup.sh installs them)";
        // chromedriver is told its port on the command line, so a free one has to be found first.
        const int driverPort = freeLoopbackPort();
        ASSERT_GT(driverPort, 0);
        driver_.emplace("/usr/bin/chromedriver",
                        std::vector<std::string>{"--port=" + std::to_string(driverPort), "--allowed-ips=127.0.0.1"});
        ASSERT_TRUE(driver_->started());
        httplib::Client status("127.0.0.1", driverPort);
        status.set_connection_timeout(1, 0);
        // The process has started but may not be listening yet, and a session request sent too
        // early would get no answer. A failed attempt gives a false result and is simply tried
        // again.
        ASSERT_TRUE(eventually(
            [&] {
                auto r = status.Get("/status");
                return r && r->status == 200;
            },
            std::chrono::seconds(30)));
        browser_.emplace(driverPort);
        ASSERT_TRUE(browser_->open()) << browser_->failure();
        // The reply is not checked here; a page that did not load shows up below as elements that
        // cannot be found.
        browser_->call("POST", "/url", R"({"url":)" + jsonQuoted(url_) + "}");
        screen_ = browser_->element("#screen");
        line_ = browser_->element("#line");
        log_ = browser_->element("#log");
        ASSERT_FALSE(screen_.empty());
        ASSERT_FALSE(line_.empty());
        ASSERT_FALSE(log_.empty());
    }

    Browser& browser() { return *browser_; }
    std::string logText() { return browser_->text(log_); }
    // Polls because the page shows the outcome of an action some time after the click or key
    // press. The whole log is searched, so text left by an earlier action counts as well.
    bool logShows(const std::string& what) {
        return eventually([&] { return logText().find(what) != std::string::npos; }, std::chrono::seconds(30));
    }
    // Types a line of the script language into the page and waits for its echo.
    bool typeLine(const std::string& action) {
        // Adding the key to the text submits the line in the same call that types it.
        browser_->type(line_, action + "\xEE\x80\x87");  // U+E007, the Enter key
        // Just the echo of the line is awaited, so true does not mean that the action succeeded.
        // The tests look for its effect, or for "error:" in the log, themselves.
        return logShows("> " + action);
    }
    // Asks the page where something is, as a person would read it off the log.
    std::optional<std::pair<int, int>> placeOf(const std::string& action, const std::string& name) {
        browser_->type(line_, action + "\xEE\x80\x87");
        // The line is answered in the form "attach at 12 400", from which the two numbers are
        // taken; with that answer the result is the pair (12, 400).
        if (!logShows(name + " at ")) return std::nullopt;
        // Kept in a variable because the matches below point into this string and must not outlive
        // it.
        const std::string text = logText();
        // Characters with a meaning in regular expressions get a backslash first, so that the name
        // is matched literally: a.b becomes a\.b.
        const std::regex place(std::regex_replace(name, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
                               R"( at (\d+) (\d+))");
        std::smatch m;
        // The last match is kept, because the log may still hold an older answer for the same name
        // from before the thing moved.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), place); it != std::sregex_iterator(); ++it)
            m = *it;
        if (m.empty()) return std::nullopt;
        return std::make_pair(std::stoi(m[1]), std::stoi(m[2]));
    }
    // The log has to give back the same two numbers, which shows that the page turned the mouse
    // position into the intended point of the device.
    bool clickAt(int x, int y) {
        browser_->clickAt(screen_, x, y);
        return logShows("tap at " + std::to_string(x) + " " + std::to_string(y));
    }
    // The mean brightness (0 to 255) of a band of the screen's picture as the
    // page shows it now, read back through a canvas.
    double brightnessOf(int x, int y, int w, int h) {
        // The picture is drawn at its natural size, so the band is given in the picture's own
        // pixels however large the page shows it. The canvas data holds red, green, blue and alpha
        // per pixel, hence the step of 4 and the division by a quarter of the length. One black
        // and one white pixel give 127.5.
        const std::string js =
            "const i = document.getElementById('screen'); if (!i.complete || !i.naturalWidth) return '';"
            "const c = document.createElement('canvas'); c.width = i.naturalWidth; c.height = i.naturalHeight;"
            "const g = c.getContext('2d'); g.drawImage(i, 0, 0);"
            "const d = g.getImageData(" +
            std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) +
            ").data; let sum = 0;"
            "for (let k = 0; k < d.length; k += 4) sum += (d[k] + d[k + 1] + d[k + 2]) / 3;"
            "return String(sum / (d.length / 4));";
        // The script returns its number as a string so that jsonField can read it. An empty string
        // means the picture is not loaded yet and becomes -1, which lies outside the range of a
        // real brightness.
        const std::string v = jsonField(browser_->script(js), "value");
        return v.empty() ? -1 : std::stod(v);
    }

    std::string screen_, line_, log_;

private:
    // Declared before browser_ and therefore destroyed after it, so the driver is still there when
    // the Browser destructor ends its session.
    std::optional<Child> driver_;
    std::optional<Browser> browser_;
};

TEST_F(ServeInBrowser, ABrowserOpensComposeAndTheAttachMenuByClickingTheScreen) {
    // The screen arrives at the device's real size.
    std::string size;
    // An image can count as complete without having a picture, and its natural size is then 0x0,
    // so that answer is waited out like the empty one.
    ASSERT_TRUE(eventually(
        [&] {
            size = jsonField(browser().script("const i = document.getElementById('screen');"
                                              "return i.complete ? i.naturalWidth + 'x' + i.naturalHeight : '';"),
                             "value");
            return !size.empty() && size != "0x0";
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(size, "320x480");

    // Positions are asked from the program instead of being written into the test, so a change of
    // layout does not break the clicks.
    auto compose = placeOf("where item \"Compose\"", "item \"Compose\"");
    ASSERT_TRUE(compose) << logText();
    ASSERT_TRUE(clickAt(compose->first, compose->second)) << logText();

    // The first-use hint covers the screen: a click beside it puts it away.
    ASSERT_TRUE(clickAt(160, 420)) << logText();

    auto attach = placeOf("where attach", "attach");
    ASSERT_TRUE(attach) << logText();
    // The log must not contain the menu's button before the click; otherwise the search for it
    // further down could be satisfied by old text.
    EXPECT_EQ(logText().find("UIButton tag=4"), std::string::npos);
    ASSERT_TRUE(clickAt(attach->first, attach->second)) << logText();

    // The page's own print button leads to the same echoed line as typing the command.
    browser().click(browser().element("#print"));
    ASSERT_TRUE(logShows("> print screen")) << logText();
    // The menu of sources is on screen: its four buttons in a balloon.
    EXPECT_TRUE(logShows("UIButton tag=4 image")) << logText();
    // The log is searched as a whole, so this covers the actions before it too.
    EXPECT_EQ(logText().find("error:"), std::string::npos) << logText();
}

// A person signs in by clicking the Allow button drawn on the service's page,
// and sees the alert of a failing service drawn over a dimmed screen.
TEST_F(ServeInBrowser, AClickOnTheDrawnAllowSignsInAndAnErrorAlertIsDrawn) {
    // Typed lines lead to the sign-in page; "tap outside" does here what the click beside the
    // first-use hint does in the test above.
    for (const char* action :
         {"compose", "tap outside", "tap attach", "tap button 4", "tap row \"Add Account\" in \"Dropbox\""})
        ASSERT_TRUE(typeLine(action)) << logText();
    auto allow = placeOf("where page \"Allow\"", "page \"Allow\"");
    ASSERT_TRUE(allow) << logText();
    // The page is drawn: white below its text, and Allow where it says.
    const double buttonLight = brightnessOf(allow->first - 10, allow->second - 4, 20, 8);
    // The limit is close to the 255 of pure white, and the check is repeated because the picture
    // may still be on its way to the page.
    ASSERT_TRUE(eventually([&] { return brightnessOf(4, 300, 300, 120) > 240; }, std::chrono::seconds(30)))
        << "the sign-in page's white background";
    // The button's band has to be clearly darker than the white demanded of the background, which
    // an empty patch of page would not be.
    EXPECT_LT(buttonLight, 230) << "Allow is drawn where the page says it is";
    ASSERT_TRUE(clickAt(allow->first, allow->second)) << logText();
    ASSERT_TRUE(typeLine("print screen")) << logText();
    EXPECT_TRUE(logShows("Archive")) << "the account's root folder after signing in:\n" << logText();

    // The service fails the next listing: its alert is drawn and dims the rest.
    const double before = brightnessOf(0, 420, 320, 40);
    // The failure must be arranged before the row is tapped, because the tap is what asks the
    // service for the listing.
    ASSERT_TRUE(typeLine("cloud fail 1 500")) << logText();
    ASSERT_TRUE(typeLine("tap row \"Archive\"")) << logText();
    ASSERT_TRUE(typeLine("print screen")) << logText();
    EXPECT_TRUE(logShows("HTTP 500")) << logText();
    // The band has to lose more than a fifth of its brightness: from 250 it must fall below 200.
    EXPECT_TRUE(eventually([&] { return brightnessOf(0, 420, 320, 40) < before * 0.8; }, std::chrono::seconds(30)))
        << "the screen behind the alert is dimmed (" << before << " before)";
    // The failing service shows up as an alert on the device and not as a failed action, so the
    // log stays free of errors even here.
    EXPECT_EQ(logText().find("error:"), std::string::npos) << logText();
}

// Options it cannot use stop it before anything starts, saying which and how.
TEST(ServeOptions, AnOptionItCannotUseStopsItWithStatusTwoSayingWhy) {
    // The arguments stand without the leading "serve", which the loop adds. 65536 is the first
    // number beyond the range of a port, and the options without a value check that the end of the
    // arguments is noticed.
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{"--port", "x"}, "brimlet serve: --port takes a number from 0 to 65535"},
        {{"--port", "65536"}, "brimlet serve: --port takes a number from 0 to 65535"},
        {{"--port"}, "brimlet serve: unknown or incomplete option '--port'"},
        {{"--colour", "red"}, "brimlet serve: unknown option '--colour'"},
        {{"--cloud-root"}, "brimlet serve: --cloud-root needs a folder"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"serve"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = testing_support::runProgram(BRIMLET_TOOL_PATH, args);
        EXPECT_EQ(r.status, 2) << c.firstLine;
        // Only the first line of the error output is compared, since the usage text follows it.
        // Without a line break the whole output would be compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
        EXPECT_NE(r.err.find("usage: brimlet serve"), std::string::npos) << r.err;
        // Complaints go to the error output alone, so a script reading standard output gets
        // nothing from a refused start.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

// The cloud that `brimlet run` and `brimlet shell` serve from their own
// process: the script verbs that steer it, the folder it serves, and the
// start-up settings that point the device at it. Each run is a fresh
// process of the built tool; the shell is driven line by line while this
// test speaks to its cloud.
#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/device.h"
#include "foundation/json.h"
#include "foundation/plist.h"
#include "startup/settings.h"

// POSIX has the program declare this itself. environmentWithTemp copies it for the tool's process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The longest that one wait for the tool may last. The deadlines made from it use the steady
// clock, so a change of the system time cannot shorten or stretch them.
constexpr auto kPatience = std::chrono::seconds(20);

// A folder of the test's own, removed at the end.
struct TempFolder {
    // Stays empty when the folder could not be made, and the destructor then removes nothing.
    fs::path path;
    TempFolder() {
        // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own that it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "brimlet-tool-cloud-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::vector<fs::path> entriesStartingWith(const std::string& prefix) const {
        // Looks at the folder's direct entries only, and in no promised order. The tests use it to
        // count what the tool made here or to see that nothing is left.
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(path))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
        return out;
    }
};

// The environment with TMPDIR set to `tmp`: the tool makes its device root
// and sample tree there, where the test can see them.
std::vector<std::string> environmentWithTemp(const fs::path& tmp) {
    std::vector<std::string> env;
    // The list ends with a null pointer. An inherited TMPDIR is dropped rather than overridden,
    // since with two entries of one name it would be up to the reader which one counts.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("TMPDIR=" + tmp.string());
    return env;
}

// How a run of the tool ended. After a normal exit status holds its code and signal is 0; after a
// signal status is -1 and signal holds its number.
struct Finished {
    int status = -1;
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// The tool in a fresh process; its input a socket (no terminal, and a write
// after its end fails instead of raising a signal), its output a pipe.
class Tool {
public:
    // Starts the tool at once. Its error output goes to a file in `tmp`, so it needs no reading
    // while the tool runs and cannot block it by filling a pipe. When a step fails, pid_ stays -1
    // and started() answers false.
    Tool(const std::vector<std::string>& args, const fs::path& tmp) : errFile_(tmp / "tool.err") {
        // Index 0 of each pair is this test's end and index 1 the tool's.
        int in[2], out[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The pairs are made close-on-exec, and the copies that dup2 makes are not, so the tool
        // keeps just descriptors 0 and 1. If it also held this test's end of the input, closing
        // that end here would never reach it as an end of input.
        posix_spawn_file_actions_adddup2(&fa, in[1], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // Truncated on opening, because several tests start one tool after another in the same
        // folder and each must find only its own errors.
        posix_spawn_file_actions_addopen(&fa, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argStore{BRIMLET_TOOL_PATH};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<std::string> envStore = environmentWithTemp(tmp);
        // The pointers refer to the strings' own buffers, so argStore and envStore must stay
        // unchanged and alive until posix_spawn has returned. The null at the end is how the new
        // process finds the end of each list.
        auto pointers = [](std::vector<std::string>& v) {
            std::vector<char*> p;
            for (auto& s : v) p.push_back(s.data());
            p.push_back(nullptr);
            return p;
        };
        auto argv = pointers(argStore), envp = pointers(envStore);
        // posix_spawn answers an error number and may leave the pid undefined when it fails, so
        // the pid is set back to -1.
        if (posix_spawn(&pid_, argStore[0].c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[1]);
        ::close(out[1]);
        // Only this test's ends are kept. While this process held the tool's end of the pipe open,
        // reading out_ would never come to an end after the tool had gone.
        in_ = in[0];
        out_ = out[0];
    }
    ~Tool() {
        // Lets a test leave early through a failed ASSERT without leaving the process behind.
        // finish() sets pid_ to -1, so a tool that was already finished is not waited for twice.
        if (pid_ > 0) finish();
    }
    bool started() const { return pid_ > 0; }

    // Sends a line and then "print cloud", whose line marks the end of what
    // the first printed; answers that.
    std::string run(const std::string& line) {
        // Failures come back as text in parentheses, together with what had arrived, so a
        // comparison with the expected output fails and shows the reason.
        std::string text = line + "\nprint cloud\n";
        if (::send(in_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return "(not sent)";
        // One deadline for the whole answer; each poll below gets only the time that is left of
        // it.
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            auto marker = pending_.find("cloud emulator on ");
            // The marker counts only at the start of a line, and below only once its line is
            // complete, since a read may end in the middle of it. From "GET /a 200\ncloud emulator
            // on URL serving DIR\n" the answer is "GET /a 200\n", and the rest is kept as
            // cloudLine_.
            if (marker != std::string::npos && (marker == 0 || pending_[marker - 1] == '\n')) {
                auto end = pending_.find('\n', marker);
                if (end != std::string::npos) {
                    std::string before = pending_.substr(0, marker);
                    cloudLine_ = pending_.substr(marker, end - marker);
                    // Removes the answer and its marker, so that the next call starts with fresh
                    // output.
                    pending_.erase(0, end + 1);
                    return before;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "(no answer) " + pending_;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            // Zero means that the tool has closed its output, which happens when it ends.
            if (n <= 0) return "(ended) " + pending_;
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // "http://127.0.0.1:PORT" and the folder served, from the last marker.
    std::string baseURL() const { return word(3); }
    std::string cloudRoot() const {
        // " serving " is nine characters long. The rest of the line is taken whole instead of word
        // by word, as a folder's name may hold spaces.
        auto at = cloudLine_.find(" serving ");
        return at == std::string::npos ? std::string() : cloudLine_.substr(at + 9);
    }

    // For sending signals to the tool; -1 once finish() has run.
    pid_t pid() const { return pid_; }
    // Writes to its input as it is.
    bool send(const std::string& text) {
        return ::send(in_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Reads its output until `text` has appeared; false when it did not in time.
    bool waitFor(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        // Searches all that is pending after each read, so a text split over two reads is found.
        // Nothing is taken out, so run() or finish() can still hand over the same output.
        while (pending_.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            pending_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Ends the input (unless asked to keep it open), waits for the tool to
    // leave (or ends it), and answers how it left with what it printed since.
    Finished finish(bool endInput = true) {
        Finished f;
        // Closing the input is what tells a shell that no more commands come. in_ becomes -1 so
        // that it is not closed a second time below.
        if (in_ >= 0 && endInput) ::close(in_);
        if (endInput) in_ = -1;
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        // Reads to the end of the output even when nobody asks for it, because a tool facing a
        // full pipe would block and never leave. The short poll lets the deadline be checked ten
        // times a second.
        for (char buf[4096];;) {
            pollfd p{out_, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0) break;
            // Nothing has happened within the 100 ms. A hang-up is let through to read, which
            // first gives what is left in the pipe and then the end.
            if (!(p.revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) break;
            pending_.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        // Its output ends a moment before it does.
        auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        pid_t ended = 0;
        // With WNOHANG waitpid answers 0 while the process still runs. The empty poll is a pause
        // of 20 ms between two looks.
        while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < grace)
            ::poll(nullptr, 0, 20);
        // Still running after the grace time: it is killed and then waited for, so no process
        // stays behind. The result then shows SIGKILL and no exit code, which a test expecting a
        // clean end will notice.
        if (ended == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        f.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        pid_ = -1;
        // Still open when the caller asked for that. It is closed only now, after the tool has
        // ended, so the tool never saw an end of input.
        if (in_ >= 0) ::close(in_);
        in_ = -1;
        ::close(out_);
        f.out = std::move(pending_);
        // Read after the tool has ended, when its error text is complete.
        std::ifstream err(errFile_);
        std::ostringstream text;
        text << err.rdbuf();
        f.err = text.str();
        return f;
    }

private:
    std::string word(int n) const {
        // Counts from 0: in "cloud emulator on URL serving DIR" word 3 is the URL. The reading
        // happens in the loop's condition, so the body is empty, and before the first marker the
        // answer is an empty string.
        std::istringstream in(cloudLine_);
        std::string w;
        for (int i = 0; i <= n && in >> w; ++i) {
        }
        return w;
    }

    pid_t pid_ = -1;
    // This test's ends of the tool's input and output; -1 while there is none.
    int in_ = -1, out_ = -1;
    fs::path errFile_;
    // pending_ is output that was read but not yet handed to a caller; cloudLine_ is the last
    // marker line without its newline.
    std::string pending_, cloudLine_;
};

// Runs a script in a process and a folder of its own and answers how it ended. The options go
// before the script's path.
Finished runScript(const std::string& text, const std::vector<std::string>& options = {}) {
    TempFolder tmp;
    fs::path script = tmp.path / "test.script";
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(script) << text;
    std::vector<std::string> args{"run"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(script.string());
    Tool tool(args, tmp.path);
    Finished f = tool.finish();
    // finish() has already waited for the process, so a sample tree found now was not cleaned up
    // by the tool.
    EXPECT_TRUE(tmp.entriesStartingWith("brimlet-cloud-").empty()) << "the sample tree outlived the run";
    return f;
}

// The settings that the launched device read, from the one device root in `tmp`.
std::optional<bl::StartupSettings> deviceSettings(const TempFolder& tmp, std::string* why) {
    // Exactly one root must be there: none means that no device was launched, and with two it
    // would be unclear whose settings to read.
    auto roots = tmp.entriesStartingWith("brimlet-device-");
    if (roots.size() != 1) {
        *why = std::to_string(roots.size()) + " device roots";
        return std::nullopt;
    }
    // The device root is a setting of this whole process. It is pointed at the tool's device for
    // one read and put back before the result is looked at, so a failed read leaves it restored
    // too.
    std::string previous = foundation::Device::root();
    foundation::Device::setRoot(roots[0].string());
    auto settings = bl::readStartupSettings();
    foundation::Device::setRoot(previous);
    if (!settings) {
        *why = settings.error().message();
        return std::nullopt;
    }
    return *settings;
}

// What a sign-in brought. A step that fails leaves the fields after it empty, so callers check for
// an empty access token.
struct SignIn {
    std::string code, access, refresh;
};

// A sign-in through the authorization page, with the device's credentials
// for service 0 (Dropbox) or 1 (Box).
SignIn signIn(httplib::Client& http, const bl::ClientCredentials& client, int service) {
    // The two services differ only in their paths here. The steps are the same: fetch the page,
    // follow its allow link, take the code from the redirect and trade it for tokens.
    const char* authorize = service == 0 ? "/1/oauth2/authorize" : "/api/oauth2/authorize";
    const char* token = service == 0 ? "/1/oauth2/token" : "/api/oauth2/token";
    SignIn s;
    auto page = http.Get((std::string(authorize) +
                          "?response_type=code&redirect_uri=http://localhost&client_id=" + client.clientID + "&state=x")
                             .c_str());
    if (!page || page->status != 200) return s;
    auto at = page->body.find("id=\"allow\" href=\"");
    if (at == std::string::npos) return s;
    // The length of the text just found, up to and including the quotation mark that opens the
    // address.
    at += 17;
    std::string allow = page->body.substr(at, page->body.find('"', at) - at);
    // In HTML an ampersand within an address is written as &amp;, so it is turned back before the
    // address is requested.
    for (std::size_t p; (p = allow.find("&amp;")) != std::string::npos;) allow.replace(p, 5, "&");
    // The client does not follow redirects unless told to, so the reply is the redirect itself and
    // its Location can be read.
    auto decided = http.Get(allow.c_str());
    if (!decided) return s;
    std::string location = decided->get_header_value("Location");
    auto codeAt = location.find("code=");
    if (codeAt == std::string::npos) return s;
    // Takes what lies between "code=", five characters, and the next "&": from "?code=abc&state=x"
    // it is "abc". With no "&" after it, substr stops at the end of the text.
    s.code = location.substr(codeAt + 5, location.find('&', codeAt) - codeAt - 5);
    auto tokens = http.Post(token,
                            "grant_type=authorization_code&redirect_uri=http://localhost&code=" + s.code +
                                "&client_id=" + client.clientID + "&client_secret=" + client.clientSecret,
                            "application/x-www-form-urlencoded");
    if (!tokens || tokens->status != 200) return s;
    simdjson::dom::parser parser;
    auto reply = parser.parse(tokens->body);
    std::string_view v;
    // get answers zero on success, so a token is stored only when the reply has it. The assignment
    // copies it out of the parser, which ends with this function.
    if (!reply["access_token"].get(v)) s.access = v;
    if (!reply["refresh_token"].get(v)) s.refresh = v;
    return s;
}

httplib::Headers bearer(const std::string& token, const char* range = nullptr) {
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    if (range) h.emplace("Range", range);
    return h;
}

// Zero stands for no reply at all. As no HTTP status is 0, a lost connection shows up as a failed
// comparison instead of a read through an empty result.
int statusOf(const httplib::Result& r) { return r ? r->status : 0; }

TEST(ToolCloud, ScriptVerbsCheckWhatFollowsThem) {
    const std::string count = "the count of cloud fail must be a number from 1 to 1000000";
    const std::string status = "the status of cloud fail must be a number from 400 to 599, or drop";
    // Each row is a script of its own and the error it must give. The line number belongs to the
    // message, so the last row also shows that its first line went through and the second one
    // failed.
    const struct {
        const char* script;
        std::string error;
    } cases[] = {
        {"cloud fail\n", "line 1: cloud fail takes a count and a status (or drop)"},
        {"cloud fail 2\n", "line 1: cloud fail takes a count and a status (or drop)"},
        {"cloud fail 0 500\n", "line 1: " + count},
        {"cloud fail x drop\n", "line 1: " + count},
        {"cloud fail 1 200\n", "line 1: " + status},
        {"cloud fail 1 600\n", "line 1: " + status},
        {"cloud fail 1 dropped\n", "line 1: " + status},
        {"cloud expire now\n", "line 1: cloud expire takes no value"},
        {"cloud revoke all\n", "line 1: cloud revoke takes no value"},
        {"cloud offline now\n", "line 1: cloud offline takes no value"},
        {"cloud online again\n", "line 1: cloud online takes no value"},
        {"print cloud log 5\n", "line 1: print cloud log takes no value"},
        {"cloud speed\n", "line 1: cloud speed takes a rate in bytes per second (such as 2M or 500k), or off"},
        {"cloud speed 2M 3M\n", "line 1: cloud speed takes a rate in bytes per second (such as 2M or 500k), or off"},
        {"cloud speed fast\n", "line 1: the speed 'fast' is refused: give bytes per second as a number"},
        {"cloud speed 0\n", "line 1: the speed '0' is refused: a speed must be at least one byte per second"},
        // Nothing was asked of the cloud: the log is empty, and expect sees that.
        {"print cloud log\nexpect \"GET\"\n", "line 2: expected \"GET\" in the last print"},
    };
    for (const auto& c : cases) {
        auto r = runScript(c.script);
        // An error inside a script ends the tool with 1; a bad command line, in the tests below,
        // with 2.
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.script << "\n" << r.err;
    }
    // Going offline or online twice in a row must be no error. The output stays empty because the
    // verbs print nothing and no request was made that the log could show.
    auto fine = runScript(
        "cloud fail 3 503\ncloud fail 1 drop\ncloud expire\ncloud revoke\ncloud speed 2M\ncloud speed off\n"
        "cloud offline\ncloud offline\ncloud online\ncloud online\nprint cloud log\n");
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.out, "");
}

TEST(ToolCloud, TheCloudRootMustBeAFolder) {
    TempFolder tmp;
    std::ofstream(tmp.path / "file.txt") << "not a folder";
    // The rows cover a missing value, a path that does not exist, one that exists but is a file,
    // and a surplus argument. x.script is never written, so the complaint about the folder must
    // come without it.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"run", "--cloud-root"}, "--cloud-root needs a folder"},
        {{"run", "--cloud-root", "/nonexistent/folder", "x.script"}, "is not a folder"},
        {{"run", "--cloud-root", (tmp.path / "file.txt").string(), "x.script"}, "is not a folder"},
        {{"shell", "--cloud-root", "/nonexistent/folder"}, "is not a folder"},
        {{"shell", "--cloud-root", tmp.path.string(), "extra"},
         "usage: brimlet shell [--cloud-root DIR | --cloud-settings FILE]"},
    };
    for (const auto& c : cases) {
        Tool tool(c.args, tmp.path);
        auto r = tool.finish();
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args.back() << "\n" << r.err;
    }
}

TEST(ToolCloud, TheCloudSpeedOptionTakesARate) {
    TempFolder tmp;
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"run", "--cloud-speed"}, "--cloud-speed needs a rate, such as 2M, 500k or off"},
        {{"run", "--cloud-speed", "fast", "x.script"}, "the speed 'fast' is refused"},
        {{"shell", "--cloud-speed", "0"}, "the speed '0' is refused"},
        {{"serve", "--cloud-speed", "2MB"}, "the speed '2MB' is refused"},
        {{"demo", "--cloud-speed", "-1"}, "the speed '-1' is refused"},
    };
    for (const auto& c : cases) {
        Tool tool(c.args, tmp.path);
        auto r = tool.finish();
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args[0] << "\n" << r.err;
        // Each refusal also prints the usage, where the option must be listed.
        EXPECT_NE(r.err.find("[--cloud-speed RATE]"), std::string::npos) << r.err;
    }
    // A refused rate must stop the tool before it leaves a sample tree behind. The run after this
    // shows that a good rate is accepted and the cloud starts.
    EXPECT_TRUE(tmp.entriesStartingWith("brimlet-cloud-").empty());
    auto fine = runScript("print cloud\n", {"--cloud-speed", "500k"});
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_NE(fine.out.find("cloud emulator on http://127.0.0.1:"), std::string::npos) << fine.out;
}

TEST(ToolCloud, HelpListsTheCloudVerbsAndTheOption) {
    TempFolder tmp;
    Tool tool({"help"}, tmp.path);
    auto r = tool.finish();
    EXPECT_EQ(r.status, 0);
    // The entries with a leading newline and two spaces match only at the start of a help line, so
    // a verb mentioned within other text does not count.
    for (const char* line :
         {"run [--cloud-root DIR | --cloud-settings FILE] [--cloud-speed RATE] SCRIPT",
          "shell [--cloud-root DIR | --cloud-settings FILE] [--cloud-speed RATE]",
          "emulator --root DIR [--port N] [--tls] [--write-settings FILE]", "\n  cloud fail N STATUS|drop ",
          "\n  cloud speed RATE|off ", "\n  cloud offline ", "\n  cloud online ", "\n  cloud expire ",
          "\n  cloud revoke ", "\n  print cloud ", "\n  print cloud log "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(ToolCloud, TheShellServesTheGivenFolderToTheDeviceAndItsVerbsSteerIt) {
    TempFolder tmp;
    fs::path served = tmp.path / "served";
    fs::create_directories(served / "Alpha");
    std::ofstream(served / "b c.txt") << "bee";
    std::ofstream(served / "Ünïcode.txt") << "u";
    Tool shell({"shell", "--cloud-root", served.string()}, tmp.path);
    ASSERT_TRUE(shell.started());
    // The answer also carries the marker line, which is where cloudRoot() and baseURL() below get
    // their values.
    std::string launched = shell.run("launch");
    ASSERT_NE(launched.find("Brimlet loaded"), std::string::npos) << launched;
    EXPECT_EQ(shell.cloudRoot(), served.string());
    const std::string base = shell.baseURL();
    // The test stops here on a mismatch, because the port is read from position 17, right after
    // this prefix.
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;

    // The device reads the cloud's address for every role, and credentials
    // that the cloud accepts.
    std::string why;
    // Read while the shell still runs: the device root is gone once it has ended, as the last
    // check shows.
    auto settings = deviceSettings(tmp, &why);
    ASSERT_TRUE(settings) << why;
    for (const char* role : {"dropbox.web", "dropbox.api", "dropbox.content", "box.web", "box.api", "box.upload",
                             "google.accounts", "google.apis", "skydrive.login", "skydrive.api"})
        EXPECT_EQ(settings->hosts[role], base) << role;
    // The redirect address stays on localhost and is not pointed at the emulator, unlike the roles
    // above.
    EXPECT_EQ(settings->hosts["loopback"], "http://localhost");
    httplib::Client http("127.0.0.1", std::stoi(base.substr(17)));
    SignIn box = signIn(http, settings->clients[1], 1);
    ASSERT_FALSE(box.access.empty());
    ASSERT_FALSE(box.refresh.empty());

    // The folder itself, folders first.
    auto listed = http.Get("/2.0/folders/0/items", bearer(box.access));
    ASSERT_EQ(statusOf(listed), 200);
    simdjson::dom::parser parser;
    std::vector<std::string> names;
    simdjson::dom::array entries = parser.parse(listed->body)["entries"].get_array().value_unsafe();
    for (auto e : entries) names.emplace_back(e["name"].get_string().value_unsafe());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "b c.txt", "Ünïcode.txt"}));

    // An empty answer means that the verb was accepted in silence. The count of 1 is used up by
    // the first request, so the second gets 200 again.
    EXPECT_EQ(shell.run("cloud fail 1 503"), "");
    EXPECT_EQ(statusOf(http.Get("/2.0/users/me", bearer(box.access))), 503);
    EXPECT_EQ(statusOf(http.Get("/2.0/users/me", bearer(box.access))), 200);

    // Expiring ends the access token only: the request gets 401, while the refresh token still
    // brings a new access token that works.
    EXPECT_EQ(shell.run("cloud expire"), "");
    EXPECT_EQ(statusOf(http.Get("/2.0/users/me", bearer(box.access))), 401);
    std::string refreshBody = "grant_type=refresh_token&refresh_token=" + box.refresh +
                              "&client_id=" + settings->clients[1].clientID +
                              "&client_secret=" + settings->clients[1].clientSecret;
    auto renewed = http.Post("/api/oauth2/token", refreshBody, "application/x-www-form-urlencoded");
    ASSERT_EQ(statusOf(renewed), 200);
    // Copied into a string, since the view would not outlive the parser's next document.
    std::string access(parser.parse(renewed->body)["access_token"].get_string().value_unsafe());
    EXPECT_EQ(statusOf(http.Get("/2.0/users/me", bearer(access))), 200);

    EXPECT_EQ(shell.run("cloud fail 1 drop"), "");
    // A dropped request has no status: the connection ends without a reply and the result is
    // empty.
    EXPECT_FALSE(http.Get("/2.0/users/me", bearer(access)));

    std::string log = shell.run("print cloud log");
    for (const char* line :
         {"GET /api/oauth2/authorize 200\n", "GET /oauth/decide 302\n", "POST /api/oauth2/token 200\n",
          "GET /2.0/folders/0/items 200\n", "GET /2.0/users/me 503\n", "GET /2.0/users/me 200\n",
          "GET /2.0/users/me 401\n", "GET /2.0/users/me dropped\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The log may show paths and statuses but none of the values that passed through those
    // requests, in queries, forms or headers.
    for (const std::string& secret : {box.code, box.access, box.refresh, access, settings->clients[1].clientSecret})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log shows a code, token or secret:\n" << log;
    EXPECT_EQ(shell.run("print cloud log"), "") << "the log goes on from the last print";

    EXPECT_EQ(shell.run("cloud revoke"), "");
    // The same form that brought a new token above must now be refused with 400.
    EXPECT_EQ(statusOf(http.Post("/api/oauth2/token", refreshBody, "application/x-www-form-urlencoded")), 400);
    // In the shell a bad command prints an error and the session goes on, so the exit status below
    // is still 0. A script ends at such a line with 1.
    EXPECT_EQ(shell.run("cloud fail 1 200"),
              "error: the status of cloud fail must be a number from 400 to 599, or drop\n");

    auto end = shell.finish();
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_TRUE(fs::exists(served / "b c.txt")) << "the given folder is the user's: it stays";
    EXPECT_TRUE(tmp.entriesStartingWith("brimlet-device-").empty());
}

// Offline, nothing listens on the cloud's address: a connection is refused,
// as on a device without a network. Online, the same address answers again,
// and the cloud remembers what it was asked before.
TEST(ToolCloud, CloudOfflineRefusesConnectionsUntilCloudOnline) {
    TempFolder tmp;
    fs::path served = tmp.path / "served";
    fs::create_directories(served);
    std::ofstream(served / "a.txt") << "a";
    Tool shell({"shell", "--cloud-root", served.string()}, tmp.path);
    ASSERT_TRUE(shell.started());
    // Also brings the first marker line, without which baseURL() would be empty.
    ASSERT_EQ(shell.run("print cloud log"), "");
    const std::string base = shell.baseURL();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    httplib::Client http("127.0.0.1", std::stoi(base.substr(17)));
    // A 401 is enough here: without a token the request is refused, but it shows that something
    // answers at this address.
    EXPECT_EQ(statusOf(http.Get("/2.0/users/me")), 401);

    EXPECT_EQ(shell.run("cloud offline"), "");
    auto refused = http.Get("/2.0/users/me");
    EXPECT_FALSE(refused);
    // Tells a refused connection from one that was accepted and then cut, as after "cloud fail 1
    // drop".
    EXPECT_EQ(refused.error(), httplib::Error::Connection);

    EXPECT_EQ(shell.run("cloud online"), "");
    EXPECT_EQ(shell.baseURL(), base);
    EXPECT_EQ(statusOf(http.Get("/2.0/users/me")), 401);
    // Two lines for three requests: the one made while offline never reached the cloud. The line
    // from before shows that the log was kept.
    EXPECT_EQ(shell.run("print cloud log"), "GET /2.0/users/me 401\nGET /2.0/users/me 401\n");
    auto end = shell.finish();
    EXPECT_EQ(end.status, 0) << end.err;
}

TEST(ToolCloud, WithoutAFolderTheSampleTreeIsServedAndRemovedAtTheEnd) {
    TempFolder tmp;
    Tool shell({"shell"}, tmp.path);
    ASSERT_TRUE(shell.started());
    std::string launched = shell.run("launch");
    ASSERT_NE(launched.find("Brimlet loaded"), std::string::npos) << launched;
    // Without a given folder the tool makes one in its temporary folder, which is this test's
    // `tmp`. The name's prefix is what the other tests search for to find leftovers.
    fs::path root = shell.cloudRoot();
    ASSERT_EQ(root.parent_path(), tmp.path);
    ASSERT_EQ(root.filename().string().rfind("brimlet-cloud-", 0), 0u) << root;

    // Kinds of files, by their first bytes.
    auto head = [&](const char* path, std::size_t n) {
        std::ifstream in(root / path, std::ios::binary);
        // Answers the first n bytes, or an empty string when the file is missing or shorter than
        // n, as such a read leaves the stream in a failed state.
        std::string s(n, '\0');
        in.read(s.data(), static_cast<std::streamsize>(n));
        return in ? s : std::string();
    };
    EXPECT_EQ(head("Photos/Holiday photo.jpg", 3), "\xFF\xD8\xFF");
    EXPECT_EQ(head("写真/山.png", 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(head("Documents/Report 2013.pdf", 5), "%PDF-");
    EXPECT_EQ(head("Documents/Sample page.html", 15), "<!DOCTYPE html>");
    EXPECT_FALSE(head("Café menu.txt", 4).empty());

    std::string why;
    auto settings = deviceSettings(tmp, &why);
    ASSERT_TRUE(settings) << why;
    httplib::Client http("127.0.0.1", std::stoi(shell.baseURL().substr(17)));
    SignIn dropbox = signIn(http, settings->clients[0], 0);
    ASSERT_FALSE(dropbox.access.empty());
    simdjson::dom::parser parser;
    auto entries = [&](const std::string& folder) {
        std::set<std::string> paths;
        auto res = http.Get(("/1/metadata/dropbox" + folder).c_str(), bearer(dropbox.access));
        EXPECT_EQ(statusOf(res), 200) << folder;
        // A failed listing gives an empty set, so the checks that follow fail by name instead of
        // parsing an error reply.
        if (statusOf(res) != 200) return paths;
        simdjson::dom::array contents = parser.parse(res->body)["contents"].get_array().value_unsafe();
        for (auto e : contents) paths.emplace(e["path"].get_string().value_unsafe());
        return paths;
    };
    auto top = entries("/");
    for (const char* p : {"/Документы", "/写真", "/Café menu.txt", "/Documents", "/Archive"})
        EXPECT_TRUE(top.count(p)) << p;
    auto notes = entries("/Documents/Notes");
    for (const char* p : {"/Documents/Notes/file2.txt", "/Documents/Notes/file10.txt"})
        EXPECT_TRUE(notes.count(p)) << p;
    // Past every service's largest page.
    EXPECT_EQ(entries("/Archive/Many").size(), 3000u);

    // The large file: its length, and parts of it, without the whole.
    const std::string large = "/1/files/dropbox/Archive/Large/large.bin";
    // The file is 67108864 bytes long, so its last byte is 67108863. The first range covers six
    // bytes from 1048576 on, the length of "MiB 1\n"; the second takes the last four bytes; the
    // third starts one past the end, which must give 416 and the file's size.
    const struct {
        const char* range;
        int status;
        const char* contentRange;
        std::string body;
    } parts[] = {
        {"bytes=1048576-1048581", 206, "bytes 1048576-1048581/67108864", "MiB 1\n"},
        {"bytes=67108860-", 206, "bytes 67108860-67108863/67108864", std::string(4, '\0')},
        {"bytes=67108864-", 416, "bytes */67108864", ""},
    };
    for (const auto& p : parts) {
        auto res = http.Get(large.c_str(), bearer(dropbox.access, p.range));
        ASSERT_EQ(statusOf(res), p.status) << p.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), p.contentRange);
        // The error reply's body is left unchecked; its status and Content-Range are what matter.
        if (p.status == 206) {
            EXPECT_EQ(res->body, p.body) << p.range;
        }
    }

    auto end = shell.finish();
    EXPECT_EQ(end.status, 0) << end.err;
    // The path was noted while the shell ran, since the tree's name is chosen anew at each start.
    EXPECT_FALSE(fs::exists(root)) << "the sample tree outlived the shell";
}

// Ctrl-C or SIGTERM while a script runs or the shell waits: the session
// ends in order, the device root (sealed tokens, client secrets) and the
// sample tree go, and the tool ends by the signal.
TEST(ToolCloud, AnInterruptRemovesTheDeviceRootAndTheSampleTree) {
    const struct {
        const char* command;
        int signal;
    } cases[] = {{"run", SIGINT}, {"run", SIGTERM}, {"shell", SIGINT}, {"shell", SIGTERM}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.command) + " " + strsignal(c.signal);
        TempFolder tmp;
        std::vector<std::string> args{c.command};
        const fs::path script = tmp.path / "script";
        const bool run = std::string(c.command) == "run";
        // A script that is still being written: the run waits for its next line.
        if (run) {
            // The script is a named pipe. Reading from it waits for the next line as long as a
            // writer has it open, which holds the run in the middle of its script.
            ASSERT_EQ(::mkfifo(script.c_str(), 0600), 0);
            args.push_back(script.string());
        }
        Tool tool(args, tmp.path);
        ASSERT_TRUE(tool.started()) << what;
        int writer = -1;
        if (run) {
            auto deadline = std::chrono::steady_clock::now() + kPatience;
            // Opening a named pipe for writing without blocking fails until someone has it open
            // for reading. So the loop tries again every 20 ms, and success also means that the
            // tool has opened its script.
            while ((writer = ::open(script.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
                   std::chrono::steady_clock::now() < deadline)
                ::poll(nullptr, 0, 20);
            ASSERT_GE(writer, 0) << what << ": the run never opened its script";
            ASSERT_EQ(::write(writer, "launch\n", 7), 7) << what;
        } else {
            ASSERT_TRUE(tool.send("launch\n")) << what;
        }
        // The signal must come after both folders exist, otherwise their absence at the end would
        // prove nothing. The two counts below make sure of it.
        ASSERT_TRUE(tool.waitFor("Brimlet loaded")) << what;
        ASSERT_EQ(tmp.entriesStartingWith("brimlet-device-").size(), 1u) << what;
        ASSERT_EQ(tmp.entriesStartingWith("brimlet-cloud-").size(), 1u) << what;
        ASSERT_EQ(::kill(tool.pid(), c.signal), 0);
        // The input is kept open, and so is the pipe's writer until the next line, so that the
        // signal and not an end of input is what ends the tool.
        Finished end = tool.finish(false);
        if (writer >= 0) ::close(writer);
        // The tool must be ended by the signal itself, as its caller would see from the wait
        // status. An exit with some code of its own does not pass.
        EXPECT_EQ(end.signal, c.signal) << what << ": status " << end.status << "\n" << end.err;
        EXPECT_TRUE(tmp.entriesStartingWith("brimlet-device-").empty()) << what << ": the device root is left";
        EXPECT_TRUE(tmp.entriesStartingWith("brimlet-cloud-").empty()) << what << ": the sample tree is left";
    }
}

// An XML property list of the start-up settings' cloud keys.
std::string settingsText(const std::string& hosts, int clientCount) {
    // A negative count leaves out the "clients" key and an empty `hosts` leaves out "hosts"; a
    // count of 0 would give an empty list instead. The hosts text is inserted as it is, so the
    // caller passes ready key and string elements.
    std::string clients;
    for (int i = 0; i < clientCount; ++i)
        clients += "<dict><key>clientID</key><string>id" + std::to_string(i) +
                   "</string><key>clientSecret</key><string>secret</string></dict>";
    std::string body;
    if (!hosts.empty()) body += "<key>hosts</key><dict>" + hosts + "</dict>";
    if (clientCount >= 0) body += "<key>clients</key><array>" + clients + "</array>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

TEST(ToolCloud, ACloudSettingsFileIsRefusedSayingWhy) {
    TempFolder tmp;
    const std::string box = "<key>box.api</key><string>http://127.0.0.1:9</string>";
    // Each file has one fault, and the reason must name it. The rows cover missing keys, refused
    // addresses, a wrong number of clients, an unknown role and texts that are no dictionary, with
    // two of the files in JSON.
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } files[] = {
        {"no-hosts.plist", settingsText("", 4), "lacks \"hosts\""},
        {"no-clients.plist", settingsText(box, -1), "lacks \"clients\""},
        {"ftp.plist", settingsText("<key>box.api</key><string>ftp://127.0.0.1/</string>", 4),
         "the address of \"box.api\" is refused (scheme is not http or https): ftp://127.0.0.1/"},
        {"path.plist", settingsText("<key>box.api</key><string>http://127.0.0.1/api</string>", 4),
         "the address of \"box.api\" is refused (has a path, query or bad character after the host): "
         "http://127.0.0.1/api"},
        {"three-clients.plist", settingsText(box, 3), "\"clients\" must hold 4 entries"},
        {"unknown-role.plist", settingsText("<key>elsewhere</key><string>http://127.0.0.1:9</string>", 4),
         "unknown host role \"elsewhere\""},
        {"words.txt", "hosts: http://127.0.0.1:9\n", "not a property list or JSON dictionary"},
        {"no-clients.json", R"({"hosts": {"box.api": "http://127.0.0.1:9"}})", "lacks \"clients\""},
        {"array.json", R"([{"hosts": {}}])", "not a property list or JSON dictionary"},
    };
    for (const auto& f : files) {
        const fs::path file = tmp.path / f.name;
        std::ofstream(file) << f.text;
        for (const char* command : {"run", "shell", "serve", "demo"}) {
            std::vector<std::string> args{command, "--cloud-settings", file.string()};
            // run needs a script on its command line to get as far as the settings. This one is
            // never written.
            if (std::string(command) == "run") args.push_back((tmp.path / "never.script").string());
            Tool tool(args, tmp.path);
            auto r = tool.finish();
            // The whole line is compared: the command, the file as it was given, and the reason,
            // so a message naming another command or file would not pass.
            const std::string said = "brimlet " + std::string(command) + ": " + file.string() + ": " + f.reason + "\n";
            EXPECT_EQ(r.status, 2) << f.name << " " << command << "\n" << r.err;
            EXPECT_NE(r.err.find(said), std::string::npos) << said << r.err;
            EXPECT_NE(r.err.find("usage: brimlet " + std::string(command)), std::string::npos) << r.err;
        }
    }
    // The settings file given here would be refused by itself, so the conflict between the two
    // options must be what is reported.
    Tool both({"shell", "--cloud-root", tmp.path.string(), "--cloud-settings", (tmp.path / "words.txt").string()},
              tmp.path);
    auto r = both.finish();
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--cloud-root and --cloud-settings cannot be used together"), std::string::npos) << r.err;
    EXPECT_TRUE(tmp.entriesStartingWith("brimlet-device-").empty());
    EXPECT_TRUE(tmp.entriesStartingWith("brimlet-cloud-").empty());
}

// The emulator of one process writes its settings; a script in another
// signs in and lists a folder there, its own cloud never started.
TEST(ToolCloud, AScriptRunsAgainstTheCloudThatAWrittenSettingsFileNames) {
    TempFolder tmp;
    const fs::path served = tmp.path / "served";
    fs::create_directories(served / "Round trip");
    std::ofstream(served / "Round trip" / "inside.txt") << "in";
    const fs::path settings = tmp.path / "cloud.plist";
    Tool emulator({"emulator", "--root", served.string(), "--write-settings", settings.string()}, tmp.path);
    // Waits for the line that says the emulator is serving, so the settings can be expected on
    // disk by the next check. On failure the tool is finished to show its error output.
    ASSERT_TRUE(emulator.waitFor("Serving until interrupted")) << emulator.finish().err;
    ASSERT_TRUE(fs::exists(settings));
    // Only the owner may read or write the file, as the settings hold client secrets. The mask
    // leaves out bits beyond the nine permissions.
    EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The same settings as JSON.
    const fs::path json = tmp.path / "cloud.json";
    {
        std::ifstream in(settings, std::ios::binary);
        // The extra parentheses keep this from being read as the declaration of a function.
        std::string plist((std::istreambuf_iterator<char>(in)), {});
        auto value = foundation::readPropertyList(plist);
        ASSERT_TRUE(value);
        std::ofstream(json) << foundation::toJSON(*value);
    }
    // The same script must work with either format. It launches the device, adds a Box account
    // through the emulator's sign-in, opens the folder and looks for the file that only the other
    // process serves.
    for (const fs::path& file : {settings, json}) {
        auto listed = runScript(R"S(device phone
launch
compose
tap outside
wait
tap attach
wait
tap button 4
wait
tap row "Add Account" in "Box"
wait
approve
wait
tap row "Round trip"
wait
print screen
expect "inside.txt"
)S",
                                {"--cloud-settings", file.string()});
        EXPECT_EQ(listed.status, 0) << file << "\n" << listed.out << listed.err;
    }
    // A run that was given settings starts no cloud of its own, so "print cloud" has nothing to
    // show and is an error in the script.
    auto noOwnCloud = runScript("print cloud\n", {"--cloud-settings", settings.string()});
    EXPECT_EQ(noOwnCloud.status, 1);
    EXPECT_NE(noOwnCloud.err.find("line 1: the cloud emulator is not running"), std::string::npos) << noOwnCloud.err;

    // The emulator command takes an interrupt as its normal end and exits with 0, unlike run and
    // shell, which end by the signal. Its input stays open, so the signal is what stops it.
    ASSERT_EQ(::kill(emulator.pid(), SIGINT), 0);
    auto stopped = emulator.finish(false);
    EXPECT_EQ(stopped.status, 0) << stopped.err;
}

}  // namespace

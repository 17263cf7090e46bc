// Seeded journeys through the whole cloud browser against the emulator: a
// user signing in and out, browsing, bookmarking, downloading, cancelling,
// picking and sharing, while the remote tree changes under them and the
// network and the service fail in the ways they do. After every step the
// browser's promises are checked against a model kept beside it; a broken
// one prints the seed and the steps that lead to it (see world_journey.h
// for the environment that replays a seed or runs a long campaign).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "action_receiver.h"
#include "cloud/account_store.h"
#include "cloud/cloud_classes.h"
#include "cloud/cloud_controller.h"
#include "cloud/cloud_download.h"
#include "cloud/cloud_entry.h"
#include "cloud/home_controller.h"
#include "cloud/list_controller.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "cloud/web_controller.h"
#include "foundation/fd_io.h"
#include "foundation/http/url_connection.h"
#include "automation/automation.h"
#include "automation/web_verbs.h"
#include "cloud_suite.h"
#include "foundation/device.h"
#include "foundation/run_loop.h"
#include "foundation/temp_device.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/views/ui_window.h"
#include "world_journey.h"

namespace journey {
namespace {

namespace fs = std::filesystem;
using bl::BLCloudController;
using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

using Receiver = cloudtest::ActionReceiver;

// A file that can't be read gives the empty string, just as an empty file does, so callers that
// must tell the two apart test for existence first.
std::string readAll(const std::string& path) { return foundation::readWholeFile(path).valueOr(""); }

// The root already ends in the separator and must not get a second one: "/" and "a" give "/a",
// while "/Docs" and "a" give "/Docs/a". Remote paths are compared as strings, so one file must
// have one spelling.
std::string joinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Expects an absolute path. "/Docs/Old/report.txt" gives "/Docs/Old" and "/notes.txt" gives "/"
// rather than an empty string. The folder of "/" is "/" again, so a loop climbing upwards has to
// stop there by itself.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOfPath(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Where two byte strings part, for a message.
std::string difference(const std::string& got, const std::string& want) {
    // When one string is a prefix of the other, the loop stops at the shorter length: "abc"
    // against "abcd" reads as 3 bytes where 4 were expected, first difference at byte 3.
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return std::to_string(got.size()) + " bytes where " + std::to_string(want.size()) +
           " were expected, first difference at byte " + std::to_string(at);
}

// The service whose interface a request path belongs to, as the emulator
// routes it; -1 for pages that belong to none.
int serviceOfRequest(const std::string& p) {
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test that doesn't scan the rest of the path.
    auto starts = [&](const char* s) { return p.rfind(s, 0) == 0; };
    if (starts("/1/")) return 0;
    if (starts("/api/oauth2/") || starts("/2.0/")) return 1;
    if (starts("/o/oauth2/") || starts("/oauth2/v2/") || starts("/drive/v2/")) return 2;
    if (starts("/oauth20_") || starts("/v5.0/")) return 3;
    return -1;
}

// The remote tree on disk, changed as a service's other clients change it:
// a file is replaced by a rename over it, so that a reply already being
// sent keeps the bytes it started with, and gets a later time, so that
// every version tag moves.
class Remote {
public:
    // Rebuilds the same six files and their folders for each journey. The staging folder lies
    // beside the root, outside the served tree but under the same parent, so that a rename from
    // one to the other replaces a file in one step. The files are written in a fixed order because
    // each draws its bytes from the journey's generator.
    void reset(const std::string& root, std::mt19937_64& rng) {
        root_ = root;
        staging_ = fs::path(root).parent_path() / "staging";
        std::error_code ec;
        fs::remove_all(root_, ec);
        fs::remove_all(staging_, ec);
        fs::create_directories(staging_);
        for (const char* folder : {"/Docs/Old", "/Pics", "/Empty"}) fs::create_directories(root_ + folder);
        for (const char* file : {"/notes.txt", "/Docs/notes.txt", "/Docs/report.txt", "/Docs/Old/report.txt",
                                 "/Pics/a.bin", "/Pics/b.bin"})
            write(file, freshBytes(rng));
    }

    // Sizes run from 1 to 8192 bytes, or for about one file in three from 49152 to 212991, so a
    // file is never empty. One further number is drawn for each byte, so the size also moves the
    // generator's position for everything chosen afterwards.
    std::string freshBytes(std::mt19937_64& rng) {
        // Mostly small; now and then large enough to arrive in many blocks.
        std::size_t size = rng() % 3 == 0 ? 48 * 1024 + rng() % (160 * 1024) : 1 + rng() % 8192;
        std::string s(size, '\0');
        for (auto& c : s) c = static_cast<char>(rng());
        return s;
    }
    void write(const std::string& path, const std::string& bytes) {
        // The counter gives each staged file a name of its own and also feeds the time set below.
        fs::path staged = staging_ / ("v" + std::to_string(++versions_));
        // The stream is a temporary, closed at the end of this statement. That has to come before
        // the time is set, since a later flush would stamp the file anew.
        std::ofstream(staged, std::ios::binary) << bytes;
        // The offset grows by a second with each write, so two versions written within the same
        // second still get times at least a second apart. It is set before the rename, so the tree
        // never shows the new bytes under an ordinary time.
        fs::last_write_time(staged, fs::file_time_type::clock::now() + std::chrono::seconds(versions_));
        fs::create_directories(fs::path(root_ + folderOf(path)));
        fs::rename(staged, root_ + path);
    }
    void remove(const std::string& path) { fs::remove(root_ + path); }
    // Throws if the source is missing and silently replaces a file at the destination, so callers
    // take the source from files() and choose a destination whose name is not in use.
    void move(const std::string& from, const std::string& to) { fs::rename(root_ + from, root_ + to); }

    // Returns no value for a missing path or a folder, which keeps "gone" distinct from an empty
    // file. A download's expectation depends on that difference.
    std::optional<std::string> bytes(const std::string& path) const {
        std::error_code ec;
        if (!fs::is_regular_file(root_ + path, ec)) return std::nullopt;
        return readAll(root_ + path);
    }
    bool isFolder(const std::string& path) const {
        std::error_code ec;
        return fs::is_directory(root_ + path, ec);
    }
    std::vector<std::string> files() const { return walk(false); }
    std::vector<std::string> folders() const { return walk(true); }
    // Names of files and folders directly inside the folder, not below it, as a list on the screen
    // shows them. A folder that doesn't exist gives an empty set instead of throwing.
    std::set<std::string> namesIn(const std::string& folder) const {
        std::set<std::string> out;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(root_ + folder, ec)) out.insert(e.path().filename().string());
        return out;
    }

private:
    // Paths come back relative to the root with a leading slash, the form the rest of the journey
    // uses. The root itself is not met by the iterator, so it is added by hand when folders are
    // wanted.
    std::vector<std::string> walk(bool wantFolders) const {
        std::vector<std::string> out;
        if (wantFolders) out.push_back("/");
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root_, ec)) {
            std::string p = "/" + fs::relative(e.path(), root_).generic_string();
            if (e.is_directory() == wantFolders) out.push_back(p);
        }
        // Directory iteration has no defined order, and pick() chooses by index. Without sorting,
        // the same seed could choose another file on another run.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string root_;
    fs::path staging_;
    int versions_ = 0;
};

// Plays one journey per seed. runJourney() alternates step(), which picks an action, carries it
// out and updates the model in State, with check(), which compares the browser, the device and the
// emulator's request log with that model. The first broken promise ends the journey. A new action
// must update the model in the same step, or the next check() blames the browser for it.
class WorldJourney : public cloudtest::CloudSuite {
protected:
    static void SetUpTestSuite() {
        makeTree("brimlet-journey");
        fs::create_directories(treeRoot_);
        cloudemu::Options o;
        o.dropboxTokensExpire = true;
        startCloud(o);
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the journeys never use an
        // emulator that didn't start.
        ASSERT_TRUE(started_) << started_.error().message();
        // A static initializer runs once per process, while SetUp runs for each test.
        static const bool registered = [] {
            bl::registerCloudClasses();
            return true;
        }();
        (void)registered;
        Receiver::registerOnce();
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        foundation::RunLoop::main().adoptCurrentThread();
        uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
    }

    // --- one journey ---

    struct Download {
        // What a download is allowed to leave behind. If bytes has no value, the file was already
        // gone when tapped, and no content at all is acceptable under the final name. The later
        // versions are kept so that a download that switched to a newer file is reported
        // differently from one that mixed or truncated its bytes.
        std::string remotePath;
        std::optional<std::string> bytes;  // the remote file when it started
        std::vector<std::string> later;    // whole versions it had since
    };

    // Everything one journey knows, built anew for each seed on runJourney's stack and reached
    // through s. The first part holds the live objects, the rest is the model: who is signed in,
    // their bookmarks, the downloads under way and the bytes each finished file must have.
    struct State {
        std::mt19937_64 rng;
        Record rec;
        std::optional<TempDevice> device;
        Ref<uikit::UIWindow> window;
        Ref<BLCloudController> browser;
        Ref<Receiver> receiver;
        Remote remote;
        int service = 0;  // the journey's own service
        bool signedIn[4] = {};
        std::vector<std::string> history[4];
        std::string cacheFolder[4];                 // device paths, known once signed in
        std::map<std::string, Download> running;    // by device cache path
        // Filled by settleDownloads() alone, once a download has ended with the right bytes. Both
        // done() and scanDevice() take it as the list of files that may exist under a final name.
        std::map<std::string, std::string> cached;  // device cache path -> bytes
        std::set<std::string> baseline;             // device files before the journey
        // How far the emulator's request log has been read, so that each request is judged once.
        std::uint64_t cursor = 0;
        // The service whose sign-in page was opened last, or -1. approve() records a sign-in only
        // if the account now open belongs to this service.
        int signingInto = -1;
        bool alerted = false;                                  // an alert was shown in this step
        bool savePoint = false;                                // this step wrote the configuration
        bool refreshed = false;                                // this step refreshed the top list
        bool listed = false;                                   // this step asked to list the top folder
        // Weak references don't keep a popped controller alive, and a dead one locks to null, so a
        // new list that happens to reuse its address isn't mistaken for the old one.
        std::vector<objc::WeakRef<objc::Object>> listsBefore;  // the stack as the step began
        std::vector<std::string> requests;                     // those of the last step, for the record
        int renames = 0;
        bool slow = false;    // file bodies come throttled
        int refused[4] = {};  // 401 answers since the service's last refresh
    };

    Record runJourney(std::uint64_t seed, const Plan& plan, int& stepsTaken) {
        State st;
        s = &st;
        // Choices, file contents and button presses all draw from this one generator. Adding,
        // removing or reordering a draw anywhere changes what every seed plays from that point on,
        // so seeds recorded earlier then replay a different journey.
        st.rng.seed(seed * 0x9E3779B97F4A7C15ull + 1);
        // Seeds take the four services in turn: seed 6 belongs to service 2. signIn() favours this
        // service but doesn't keep to it.
        st.service = static_cast<int>(seed % 4);
        st.rec.seed = seed;
        st.rec.service = st.service;
        st.rec.settings = plan.settings();
        st.remote.reset(treeRoot_, st.rng);
        st.device.emplace(true);
        pointServicesAtCloud();
        // The emulator is shared by all journeys of the suite, so settings a previous one may have
        // left are put back before this one starts.
        emu_->setThrottle(0);
        emu_->setChunkedContent(false);
        warmUp();
        st.receiver = objc::make<Receiver>();
        st.window = uikit::UIWindow::create(uikit::Screen::bounds());
        openBrowser();
        // Taken after the browser is open, so files created by merely starting up count as known
        // and scanDevice() doesn't ask who owns them.
        st.baseline = deviceFiles();
        // The result is dropped on purpose: reading the log here moves the cursor past the
        // start-up, and the first step's record begins with its own requests.
        emu_->requestsSince(st.cursor);
        stepsTaken = 0;
        for (int n = 1; n <= plan.steps && st.rec.broken.empty(); ++n) {
            step(n, plan);
            ++stepsTaken;
            // A step may itself have broken a promise, as done() can. Checking further would add
            // nothing, because only the first break is kept.
            if (st.rec.broken.empty()) check();
            if (plan.requests && st.rec.broken.empty())
                for (auto& r : st.requests) st.rec.lines.push_back("    " + r);
        }
        // Whatever still runs ends with the journey, before its device goes.
        emu_->clearFaults();
        emu_->setThrottle(0);
        for (auto& a : uikit::UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        for (auto& sh : uikit::UIActionSheet::shownSheets()) sh->dismissWithClickedButtonIndexAnimated(-1, false);
        // Cancelling only asks the downloads to stop; the settle() after it lets them finish doing
        // so while the browser and the device still exist.
        for (auto& d : bl::runningDownloads()) d->cancelByUser();
        settle();
        // The window holds the browser as its root controller, so resetting our reference alone
        // would not release it. The second settle() runs whatever the release queued, and the
        // device goes last because the objects above keep their files on it.
        st.window->setRootViewController(nullptr);
        st.browser.reset();
        settle();
        st.window.reset();
        st.device.reset();
        // The state is local to this function; clearing the pointer makes a late use fail at once
        // instead of reading a dead object.
        s = nullptr;
        return st.rec;
    }

    // The HTTP client keeps connections open between journeys and sends a
    // request again once when a kept connection turns out closed: every
    // journey starts with one kept, so that a seed plays out alone as it does
    // among others.
    void warmUp() {
        auto request = foundation::NSMutableURLRequest::requestWithURL(Value(emu_->baseURL() + "/"));
        foundation::NSURLConnection::sendAsynchronousRequest(request, [](auto&&...) {});
        settle();
        // The opening request belongs to no step, so it is wiped from the log.
        emu_->clearRequests();
    }

    // --- the screen ---

    bool settle() { return foundation::RunLoop::main().runUntilIdle(); }

    // Used at the start and again by the Reopen step on the same device, where the new browser
    // finds what the earlier one saved. The delegate is set before the browser is shown, so
    // nothing can be handed on without a receiver. Asking for view() makes it load, and settle()
    // carries out what loading started.
    void openBrowser() {
        s->browser = objc::make<BLCloudController>();
        s->browser->setActionDelegate(Value(static_cast<objc::Object*>(s->receiver.get())));
        s->window->setRootViewController(s->browser);
        s->window->makeKeyAndVisible();
        s->browser->view();
        settle();
    }
    void closeBrowser() {
        s->window->setRootViewController(nullptr);
        s->browser.reset();
        settle();
    }
    // This and the two accessors below give null unless a controller of that type is on top.
    // choose() uses them to tell the screens apart, and the steps dereference them without a test
    // because choose() offers those steps only on the matching screen.
    bl::BLCloudHomeController* home() const {
        return s->browser ? dynamic_cast<bl::BLCloudHomeController*>(s->browser->topViewController()) : nullptr;
    }
    bl::BLCloudWebController* page() const {
        return s->browser ? dynamic_cast<bl::BLCloudWebController*>(s->browser->topViewController()) : nullptr;
    }
    bl::BLCloudListController* topList() const {
        return s->browser ? dynamic_cast<bl::BLCloudListController*>(s->browser->topViewController()) : nullptr;
    }
    // The configuration keeps the number of a service under "cz", but it counts only while an
    // account is open. Otherwise the answer is -1, which must not be used as an index. The browser
    // must exist.
    long openService() const {
        auto& config = s->browser->store().config();
        Value cz = config->objectForKey("cz");
        return s->browser->store().account() ? static_cast<long>(cz.toInt()) : -1;
    }
    static void tapRow(uikit::UITableView* table, long row, long section = 0) {
        auto path = uikit::NSIndexPath::create(row, section);
        table->userSelectRow(path.get());
    }
    // A missing record, a record without a history and an empty history all give an empty vector,
    // so the comparison with the model doesn't depend on which of them an account without
    // bookmarks uses.
    std::vector<std::string> historyOf(const NSDictionary* record) const {
        std::vector<std::string> out;
        if (!record) return out;
        if (auto* h = record->objectForKey("history").as<NSArray>())
            for (auto& v : h->items()) out.push_back(v.str());
        return out;
    }

    // --- choosing a step ---

    template <class T>
    T pick(const std::vector<T>& v) {
        // The vector must not be empty, since its size is the divisor.
        return v[s->rng() % v.size()];
    }

    // A weighted choice among the steps that make sense now. An alert hides the screen below it,
    // so it is tested first; after that the controller on top decides what the user can do. A
    // weight of 0 withdraws a step, and the steps rely on that: openFolder(), for example, picks
    // from the folders without asking whether there are any.
    Kind choose(const Plan& plan) {
        std::vector<std::pair<Kind, int>> c;
        auto add = [&](Kind k, int w) {
            if (plan.allows(k) && w > 0) c.push_back({k, w});
        };
        auto alerts = uikit::UIAlertView::shownAlerts();
        if (!alerts.empty()) {
            add(Kind::AnswerAlert, 10);
        } else if (page()) {
            add(Kind::ApproveSignIn, 8);
            add(Kind::CloseSignIn, 2);
        } else if (home()) {
            const bool none = std::none_of(std::begin(s->signedIn), std::end(s->signedIn), [](bool b) { return b; });
            add(Kind::SignIn, none ? 10 : 5);
            add(Kind::SignInAgain, none ? 0 : 3);
            bool any = std::any_of(std::begin(s->signedIn), std::end(s->signedIn), [](bool b) { return b; });
            add(Kind::OpenAccount, any ? 10 : 0);
            add(Kind::Reopen, 2);
        } else if (auto* list = topList()) {
            bool folders = false, files = false;
            for (auto& e : list->folderContents()) (e->isDir() ? folders : files) = true;
            add(Kind::OpenFolder, folders ? 8 : 0);
            add(Kind::GoBack, s->browser->stack().size() > 1 ? 5 : 0);
            add(Kind::Bookmark, 3);
            long svc = openService();
            // The test for a negative service comes first, because the second half indexes the
            // bookmarks with it.
            add(Kind::OpenBookmark, svc >= 0 && !s->history[svc].empty() ? 3 : 0);
            // Tapping files weighs more while something downloads, which leads to several
            // downloads at once and to cancelled ones.
            add(Kind::TapFile, files ? (s->running.empty() ? 16 : 30) : 0);
            add(Kind::Done, list->selectedNames().empty() ? 0 : 5);
            add(Kind::ShareLink, list->folderContents().empty() ? 0 : 2);
            add(Kind::Refresh, 4);
            add(Kind::Leave, 2);
            add(Kind::SignOut, s->running.empty() ? 1 : 4);
            add(Kind::Reopen, 2);
        } else {
            add(Kind::GoBack, 5);
            add(Kind::Reopen, 2);
        }
        // The world moves in between, more often while a download runs.
        const int busy = s->running.empty() ? 1 : 5;
        // With a download running, replacing rises from 3 to 15 and deleting from 1 to 5, so that
        // the remote file often changes in the middle of a transfer.
        add(Kind::Replace, 3 * busy);
        add(Kind::Rename, 1);
        add(Kind::Delete, 1 * busy);
        add(Kind::AddSameName, 1);
        add(Kind::Move, 1);
        add(Kind::DropBody, s->slow ? 5 : 2);
        add(Kind::HangUp, 1);
        add(Kind::Status401, 1);
        add(Kind::Status404, 1);
        add(Kind::Status500, 1);
        add(Kind::ExpireTokens, 1);
        add(Kind::RevokeTokens, 1);
        add(Kind::ClockForward, 1);
        add(Kind::SlowBodies, 3);
        add(Kind::FastBodies, 1);
        // The sum is the divisor below, so a plan has to allow at least one step that can be
        // offered on the present screen.
        int total = 0;
        for (auto& [k, w] : c) total += w;
        int r = static_cast<int>(s->rng() % static_cast<std::uint64_t>(total));
        // Walks the weights until the drawn number falls below zero. With weights 8, 2 and 3 and a
        // draw of 9, the first leaves 1 and the second leaves -1, so the second step is taken;
        // draws 0 to 7 take the first.
        for (auto& [k, w] : c)
            if ((r -= w) < 0) return k;
        // Not reached, because the draw is smaller than the sum of the weights.
        return c.back().first;
    }

    // --- the steps ---

    void step(int n, const Plan& plan) {
        // Kept for breaks() and answerAlert(), which have to know what the plan ignores or allows.
        plan_ = &plan;
        // These flags tell check() what this step entitles it to expect. They are cleared before
        // the action so that nothing carries over from the step before.
        s->alerted = s->savePoint = s->listed = s->refreshed = false;
        s->requests.clear();
        s->listsBefore.clear();
        if (s->browser)
            for (auto& vc : s->browser->stack()) s->listsBefore.emplace_back(vc.get());
        Kind k = choose(plan);
        s->rec.step(n, nameOf(k));
        if (!s->running.empty()) s->rec.note(std::to_string(s->running.size()) + " downloads running");
        // Stays true for steps that don't run the loop themselves. Most changes to the remote
        // world are of that kind, which is what lets them happen while a download is only half
        // done.
        bool idle = true;
        switch (k) {
            case Kind::SignIn:
                idle = signIn(false);
                break;
            case Kind::SignInAgain:
                idle = signIn(true);
                break;
            case Kind::OpenAccount:
                idle = openAccount();
                break;
            case Kind::OpenFolder:
                idle = openFolder();
                break;
            case Kind::GoBack:
                s->browser->popViewControllerAnimated(false);
                idle = settle();
                break;
            case Kind::Bookmark:
                idle = bookmark();
                break;
            case Kind::OpenBookmark:
                idle = openBookmark();
                break;
            case Kind::TapFile:
                idle = tapFile();
                break;
            case Kind::Done:
                done();
                break;
            case Kind::ShareLink:
                idle = shareLink();
                break;
            case Kind::Refresh:
                s->rec.note(topList()->fullPath());
                topList()->refresh();
                idle = settle();
                // Both flags are needed: the list was there before the step, and checkOwnFolder()
                // passes over such a list unless it was refreshed.
                s->listed = s->refreshed = true;
                break;
            case Kind::Leave:
                idle = sheet("Back");
                break;
            case Kind::SignOut:
                idle = signOut();
                break;
            case Kind::Reopen:
                closeBrowser();
                openBrowser();
                // A new browser knows only what the old one left on disk, so the file is compared
                // as well as the memory, and a folder it opens on counts as listed.
                s->savePoint = s->listed = true;
                idle = settle();
                break;
            case Kind::AnswerAlert:
                idle = answerAlert();
                break;
            case Kind::ApproveSignIn:
                idle = approve();
                break;
            case Kind::CloseSignIn:
                s->browser->popViewControllerAnimated(false);
                idle = settle();
                break;
            case Kind::Replace:
                replace();
                break;
            case Kind::Rename:
                rename();
                break;
            case Kind::Delete:
                deleteFile();
                break;
            case Kind::AddSameName:
                addSameName();
                break;
            case Kind::Move:
                moveFile();
                break;
            case Kind::DropBody:
                // This fault and the four below it are only armed here. The step sends no request,
                // so the fault meets whichever request comes next, often in a later step.
                emu_->injectFault("*", cloudemu::Fault::DropMidway, 1);
                break;
            case Kind::HangUp:
                emu_->hangUpNext(1);
                break;
            case Kind::Status401:
                emu_->failNext(1, 401);
                break;
            case Kind::Status404:
                emu_->failNext(1, 404);
                break;
            case Kind::Status500:
                emu_->failNext(1, 500);
                break;
            case Kind::ExpireTokens:
                emu_->expireTokens();
                break;
            case Kind::RevokeTokens:
                emu_->revokeTokens();
                break;
            case Kind::ClockForward:
                emu_->advanceClock(7200);
                break;
            case Kind::SlowBodies:
                emu_->setThrottle(128 * 1024);
                // Remembered so that choose() drops bodies more often, with weight 5 instead of 2,
                // while transfers last long enough to be cut.
                s->slow = true;
                break;
            case Kind::FastBodies:
                emu_->setThrottle(0);
                s->slow = false;
                break;
        }
        if (!idle) breaks(promise::kStuck, "the run loop still had work after its limit");
        noteAlerts();
    }

    // Alerts of one button are read and closed; the others wait for the
    // user's answer, a step of its own.
    void noteAlerts() {
        // Any visible alert sets alerted, and checkOwnFolder() then leaves the list alone, since
        // the user has been told that something failed. The loop runs again only if an alert was
        // closed, to carry out what closing it started.
        bool closed = false;
        for (auto& a : uikit::UIAlertView::shownAlerts()) {
            if (!a->isVisible()) continue;
            s->alerted = true;
            s->rec.saw("alert");
            std::string text = a->title() + ": " + a->message().substr(0, 60);
            s->rec.note("alert " + text);
            if (a->numberOfButtons() <= 1) {
                a->dismissWithClickedButtonIndexAnimated(a->cancelButtonIndex(), false);
                closed = true;
            }
        }
        if (closed) settle();
    }

    bool signIn(bool again) {
        std::vector<int> services;
        for (int i = 0; i < 4; ++i)
            if (s->signedIn[i] == again) services.push_back(i);
        // SignIn is offered even when all four services are signed in; the step then passes
        // without doing anything.
        if (services.empty()) return true;
        const bool own = std::find(services.begin(), services.end(), s->service) != services.end();
        // Seven times in ten the journey's own service is taken if it qualifies, otherwise any
        // that does, which may be the same one. The number is drawn only when the own service
        // qualifies.
        int svc = own && s->rng() % 10 < 7 ? s->service : pick(services);
        s->rec.note(bl::service[svc].name + (s->signedIn[svc] ? " again" : ""));
        auto* list = home();
        // The last row of a service's section is the one that begins a sign-in, whether or not an
        // account's row stands above it; openAccount() taps row 0.
        long rows = list->tableView()->numberOfRowsInSection(svc);
        tapRow(list->tableView(), rows - 1, svc);
        bool idle = settle();
        s->signingInto = svc;
        if (!page()) {
            s->rec.note("no sign-in page");
            return idle;
        }
        // approve() stands first so that it runs even when the loop wasn't idle; the other order
        // would skip it and leave the page open.
        return approve() && idle;
    }

    // Also a step of its own, for a page that an earlier attempt left on the screen. Approving is
    // tried at most twice, and failure breaks no promise, because armed faults and refused
    // requests can cause it. The model changes only when the page has gone and a list of the
    // expected service is on top.
    bool approve() {
        auto* view = automation::shownWebView();
        if (!view) {
            s->rec.note("no web view");
            return true;
        }
        auto done = automation::approveSignIn(view);
        if (!done.ok() && page()) {
            // A page that did not load is loaded again, as its reload button does.
            s->rec.note("approving failed: " + done.error().message() + "; reload");
            page()->reload();
            settle();
            if (auto* again = automation::shownWebView()) done = automation::approveSignIn(again);
        }
        if (!done.ok()) s->rec.note("approving failed: " + done.error().message());
        bool idle = settle();
        // A sign-in that went through leaves the account open on its root.
        long svc = s->browser ? openService() : -1;
        if (!page() && svc >= 0 && svc == s->signingInto && topList()) {
            // A new account has no bookmarks; signing in again to one may
            // forget them or keep them, but never make up others.
            auto kept = historyOf(s->browser->store().account().get());
            // If the kept bookmarks differ from the model, the model is emptied.
            // checkConfiguration() then accepts an account with no bookmarks and reports one that
            // holds anything else.
            if (!s->signedIn[svc] || kept != s->history[svc]) s->history[svc].clear();
            s->signedIn[svc] = true;
            // Worked out while the account record exists. signOut() needs the folder after the
            // record has been removed.
            s->cacheFolder[svc] = bl::BLAccountStore::cacheFolder(svc, s->browser->store().account().get());
            s->savePoint = s->listed = true;
            s->signingInto = -1;
            s->rec.note("signed in");
        }
        return idle;
    }

    bool openAccount() {
        std::vector<int> services;
        for (int i = 0; i < 4; ++i)
            if (s->signedIn[i]) services.push_back(i);
        int svc = pick(services);
        s->rec.note(bl::service[svc].name);
        tapRow(home()->tableView(), 0, svc);
        s->listed = true;
        return settle();
    }

    bool openFolder() {
        auto* list = topList();
        std::vector<long> rows;
        // The index in the folder's contents is also the table row, so files are skipped but not
        // renumbered.
        for (std::size_t i = 0; i < list->folderContents().size(); ++i)
            if (list->folderContents()[i]->isDir()) rows.push_back(static_cast<long>(i));
        long row = pick(rows);
        s->rec.note(joinPath(list->fullPath(), list->folderContents()[row]->displayName()));
        tapRow(list->tableView(), row);
        s->listed = true;
        return settle();
    }

    bool bookmark() {
        long svc = openService();
        std::string path = topList()->fullPath();
        s->rec.note(path);
        s->browser->presentHistory(Value());
        s->browser->addCurrentPathToHistory();
        s->browser->dismissHistory();
        // The model follows the browser's rule: the newest bookmark comes first and a path occurs
        // once. Bookmarking "/" with ["/Docs", "/"] gives ["/", "/Docs"]. The step sets no
        // savePoint, so the change is compared in memory now and on disk only after a later step
        // that saves.
        auto& h = s->history[svc];
        h.erase(std::remove(h.begin(), h.end(), path), h.end());
        h.insert(h.begin(), path);
        return settle();
    }

    bool openBookmark() {
        long svc = openService();
        long row = static_cast<long>(s->rng() % s->history[svc].size());
        s->rec.note(s->history[svc][row]);
        s->browser->presentHistory(Value());
        settle();
        // Without a history table the tap is left out. The current list was then there before the
        // step, and checkOwnFolder() passes over it.
        if (auto* table = s->browser->historyTable()) tapRow(table, row);
        s->listed = true;
        return settle();
    }

    bool tapFile() {
        auto* list = topList();
        std::vector<long> rows;
        for (std::size_t i = 0; i < list->folderContents().size(); ++i) {
            auto& e = list->folderContents()[i];
            if (e->isDir()) continue;
            auto p = list->cacheFilePath(e->displayName()).value_or("");
            // A running download draws the user's finger: cancelling is a step too.
            int weight = bl::registeredDownload(p) ? 8 : 1;
            // Repeating a row raises its chance: with three files of which one is downloading,
            // that one fills 8 of the 10 places.
            for (int w = 0; w < weight; ++w) rows.push_back(static_cast<long>(i));
        }
        long row = pick(rows);
        std::string name = list->folderContents()[row]->displayName();
        std::string remotePath = joinPath(list->fullPath(), name);
        std::string p = list->cacheFilePath(name).value_or("");
        // What the tap will mean depends on the state before it, so all of this is read first. The
        // order of the cases matters too: a selected file is deselected even though it also exists
        // on the device.
        const bool selected = list->selectedNames().count(name) > 0;
        const bool downloading = bl::registeredDownload(p) != nullptr;
        const bool there = fs::exists(s->device->root() + p);
        const char* what = selected ? "deselect" : downloading ? "cancel" : there ? "select" : "download";
        s->rec.note(remotePath + " (" + what + ")");
        s->rec.saw(what);
        const bool busy = list->isBusy();
        tapRow(list->tableView(), row);
        // A tap may start nothing, on a busy list for instance. A download is expected only if the
        // file was in none of the other states before and is registered now.
        if (!selected && !downloading && !there && !busy && bl::registeredDownload(p)) {
            // Read before the loop runs again. The tree changes only through this journey's own
            // steps, so these are the bytes the remote file has as the download starts.
            auto bytes = s->remote.bytes(remotePath);
            s->running[p] = {remotePath, bytes, {}};
            s->rec.note(bytes ? std::to_string(bytes->size()) + " bytes remote" : "gone remotely");
            // Slow bodies leave the download running into the next steps.
            // Not reaching it is no fault: the download is then merely slow.
            foundation::RunLoop::main().runUntil(
                [&] {
                    auto* d = bl::registeredDownload(p);
                    return !d || d->receivedLength() > 0;
                },
                30);
            if (auto* d = bl::registeredDownload(p))
                s->rec.note("running, " + std::to_string(d->receivedLength()) + " bytes in");
            // The loop may still have work here, and that is intended, so the step reports itself
            // idle instead of breaking the kStuck promise.
            return true;
        }
        return settle();
    }

    void done() {
        auto* list = topList();
        // Copied, so that the later count doesn't depend on what handing the files on does to the
        // selection.
        std::set<std::string> names = list->selectedNames();
        std::size_t before = s->receiver->picked.size();
        list->selectItems();
        // Exactly one new delivery is expected; none at all and two for one press both break the
        // promise.
        if (s->receiver->picked.size() != before + 1) {
            breaks(promise::kHandedBytes, "Done handed nothing to the action delegate");
            return;
        }
        auto paths = s->receiver->picked.back();
        s->rec.note(std::to_string(paths.size()) + " files");
        s->rec.saw("handed-on");
        long svc = openService();
        for (auto& p : paths) {
            std::string real = s->device->root() + p;
            // The slash after the folder keeps a neighbour whose name merely begins the same way
            // from passing. The service is tested first because it is the index.
            if (svc < 0 || p.rfind(s->cacheFolder[svc] + "/", 0) != 0)
                return breaks(promise::kHandedBytes, p + " is not in the open account's cache folder");
            // The check after the previous step has already moved finished downloads into cached,
            // and this step runs no loop, so the map is up to date here.
            auto it = s->cached.find(p);
            if (it == s->cached.end())
                return breaks(promise::kHandedBytes, p + " was handed on but no download of it completed");
            if (!fs::exists(real)) return breaks(promise::kHandedBytes, p + " was handed on but does not exist");
            std::string got = readAll(real);
            if (got != it->second) return breaks(promise::kHandedBytes, p + ": " + difference(got, it->second));
        }
        if (paths.size() != names.size())
            breaks(promise::kHandedBytes,
                   std::to_string(names.size()) + " selected, " + std::to_string(paths.size()) + " handed on");
    }

    bool shareLink() {
        auto* list = topList();
        long row = static_cast<long>(s->rng() % list->folderContents().size());
        s->rec.note(joinPath(list->fullPath(), list->folderContents()[row]->displayName()));
        std::size_t before = s->receiver->links.size();
        auto path = uikit::NSIndexPath::create(row, 0);
        // Sharing a link goes through the table's delete gesture. A row that can't be swiped is
        // left alone, and a link that fails to arrive breaks no promise; one that arrives is only
        // noted.
        if (list->tableView()->swipeToDelete(path.get())) list->tableView()->confirmDelete();
        bool idle = settle();
        if (s->receiver->links.size() > before) s->rec.note("link " + s->receiver->links.back());
        return idle;
    }

    bool sheet(const std::string& button) {
        // No settling in between: a download running now is running when
        // the account is left.
        s->browser->showInfo(Value());
        auto tapped = automation::tapSheetButton(button);
        if (!tapped.ok()) s->rec.note("no sheet button: " + tapped.error().message());
        // Set only if the button was really tapped. signOut() reads it for exactly that and leaves
        // the model as it was otherwise.
        s->savePoint = tapped.ok();
        return settle();
    }

    bool signOut() {
        long svc = openService();
        s->rec.note(bl::service[svc].name);
        if (!bl::runningDownloads().empty()) s->rec.saw("sign-out-while-downloading");
        bool idle = sheet("Sign Out");
        if (!s->savePoint) return idle;
        // From here on scanDevice() finds no owner for the account's folder, so a file that a
        // stopped download leaves there, or writes there later, breaks the kOutside promise.
        s->signedIn[svc] = false;
        s->history[svc].clear();
        // Its cache folder is gone; nothing of it is expected any more.
        const std::string folder = s->cacheFolder[svc] + "/";
        std::erase_if(s->cached, [&](auto& e) { return e.first.rfind(folder, 0) == 0; });
        std::erase_if(s->running, [&](auto& e) { return e.first.rfind(folder, 0) == 0; });
        return idle;
    }

    bool answerAlert() {
        auto alerts = uikit::UIAlertView::shownAlerts();
        auto& a = alerts.front();
        // The lower bound of 1 avoids dividing by zero for an alert without buttons.
        long i = static_cast<long>(s->rng() % static_cast<std::uint64_t>(std::max(1L, a->numberOfButtons())));
        // Offers to sign in again are signing in again.
        if (!plan_->allows(Kind::SignInAgain)) i = std::max(0L, a->cancelButtonIndex());
        std::string title = a->numberOfButtons() ? a->buttonTitleAtIndex(i) : "";
        s->rec.note(a->title() + " -> " + title);
        a->tapButtonAtIndex(i);
        bool idle = settle();
        // A button offering to sign in again opens the page of the service
        // whose token was refused; the account may have gone meanwhile, and
        // signing in brings it back.
        if (page() && automation::shownWebView()) {
            // Taken from the page itself, since the alert may concern another service than the one
            // signed into last. approve() needs it to recognise the account that opens.
            s->signingInto = static_cast<int>(page()->service());
            return approve() && idle;
        }
        return idle;
    }

    // --- the world ---

    // A file of the tree, preferring those being downloaded.
    std::optional<std::string> someFile() {
        auto files = s->remote.files();
        // A file being downloaded gets four places beside its own. With six files and one
        // downloading, it has 5 of 10 places, an even chance of being the one that changes. A file
        // already gone from the tree is not added.
        for (auto& [p, d] : s->running)
            if (s->remote.bytes(d.remotePath)) files.insert(files.end(), 4, d.remotePath);
        if (files.empty()) return std::nullopt;
        return pick(files);
    }

    void replace() {
        auto f = someFile();
        if (!f) return;
        std::string bytes = s->remote.freshBytes(s->rng);
        s->remote.write(*f, bytes);
        // Several downloads can have the same remote file, so all are looked at. Only those still
        // registered may come to see the new bytes; for one that has ended they would be no
        // excuse.
        for (auto& [p, d] : s->running)
            if (d.remotePath == *f && bl::registeredDownload(p)) {
                d.later.push_back(bytes);
                s->rec.saw("replaced-while-downloading");
            }
        s->rec.note(*f + " now " + std::to_string(bytes.size()) + " bytes");
    }
    void rename() {
        auto f = someFile();
        if (!f) return;
        // The running number keeps the new name unique, because a rename would otherwise replace
        // the file already there. "/Docs/notes.txt" becomes "/Docs/r1-notes.txt", and a second
        // rename puts another prefix in front.
        std::string to = joinPath(folderOf(*f), "r" + std::to_string(++s->renames) + "-" + nameOfPath(*f));
        s->remote.move(*f, to);
        s->rec.note(*f + " -> " + to);
    }
    void deleteFile() {
        auto f = someFile();
        // At least two files stay in the tree, so the later steps don't run out of files to work
        // with.
        if (!f || s->remote.files().size() < 3) return;
        s->remote.remove(*f);
        s->rec.note(*f);
    }
    // The path the file would have in another folder that has no file of
    // its name, or none.
    std::optional<std::string> elsewhere(const std::string& file) {
        std::vector<std::string> into;
        // A name held by a folder counts as taken too, since namesIn() lists both.
        for (auto& folder : s->remote.folders())
            if (folder != folderOf(file) && !s->remote.namesIn(folder).count(nameOfPath(file))) into.push_back(folder);
        if (into.empty()) return std::nullopt;
        return joinPath(pick(into), nameOfPath(file));
    }
    // Another folder gets a file of a name that exists elsewhere.
    void addSameName() {
        auto f = someFile();
        auto to = f ? elsewhere(*f) : std::nullopt;
        if (!to) return;
        s->remote.write(*to, s->remote.freshBytes(s->rng));
        s->rec.note(*to);
    }
    void moveFile() {
        auto f = someFile();
        auto to = f ? elsewhere(*f) : std::nullopt;
        if (!to) return;
        s->remote.move(*f, *to);
        s->rec.note(*f + " -> " + *to);
    }

    // --- the promises ---

    void breaks(const char* promiseName, const std::string& why) {
        // Only the first break of a journey is kept, as later ones may just follow from it. A
        // promise the plan ignores leaves no trace, and the journey goes on.
        if (!s->rec.broken.empty() || plan_->ignored.count(promiseName)) return;
        // Must be set before checkTokens() is called below: that function can call back here, and
        // the guard above then returns at once.
        s->rec.broken = promiseName;
        s->rec.why = why;
        // What the service saw in the failing step, read before it moves on.
        checkTokens();
        if (!s->requests.empty()) s->rec.lines.push_back("requests of the last step:");
        for (auto& r : s->requests) s->rec.lines.push_back("    " + r);
    }

    // The order matters. settleDownloads() has to record finished downloads first, or scanDevice()
    // would take their files for ones nobody downloaded.
    void check() {
        settleDownloads();
        scanDevice();
        checkConfiguration();
        checkTokens();
        checkOwnFolder();
    }

    // Downloads that ended since the last step: their file under its final
    // name is the remote file as it was when they started, or there is none.
    void settleDownloads() {
        for (auto it = s->running.begin(); it != s->running.end();) {
            auto& [p, d] = *it;
            // Still registered means still running, so nothing is expected of its file yet and the
            // entry stays for the next check.
            if (bl::registeredDownload(p)) {
                ++it;
                continue;
            }
            std::string real = s->device->root() + p;
            // No file under the final name is a proper end as well, after a cancel or a failure;
            // the entry is then just dropped.
            if (fs::exists(real)) {
                std::string got = readAll(real);
                // The bytes at the start are right even if the file has been replaced since; the
                // record counts that case separately.
                if (d.bytes && got == *d.bytes) {
                    s->cached[p] = got;
                    s->rec.saw(d.later.empty() ? "downloaded" : "downloaded-old-version");
                } else if (std::find(d.later.begin(), d.later.end(), got) != d.later.end()) {
                    return breaks(promise::kNewerVersion, d.remotePath + " was replaced while downloading and " + p +
                                                              " holds the newer bytes, not those of its start");
                } else {
                    return breaks(promise::kFinalName,
                                  p + " (of " + d.remotePath + ") is no whole version of the file: " +
                                      (d.bytes ? difference(got, *d.bytes) : "the file was gone when tapped"));
                }
            }
            it = s->running.erase(it);
        }
    }

    std::set<std::string> deviceFiles() const {
        std::set<std::string> out;
        std::error_code ec;
        const std::string root = s->device->root();
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            // Cutting off the device's root leaves paths with a leading slash, the same form as
            // the keys of running and cached.
            if (!it->is_directory(ec)) out.insert(it->path().string().substr(root.size()));
        }
        return out;
    }

    // The partial bytes of a download, or what keeps their version: these
    // lie in folders below the final file's, whichever the download code
    // chose, so every folder above is tried as the final file's.
    static bool isPartOfADownload(const std::string& p) {
        const std::string name = nameOfPath(p);
        // For "/A/B/C/f" the final names tried are "/A/B/f" and "/A/f"; the first candidate is the
        // path itself and is excluded. This relies on a partial file bearing the same name as the
        // finished one. The loop ends at "/", whose parent is itself.
        for (std::string folder = folderOf(p); folder.size() > 1; folder = folderOf(folder)) {
            const std::string final = folder + "/" + name;
            if (p != final &&
                (p == bl::BLCloudDownload::partialPathFor(final) || p == bl::BLCloudDownload::validatorPathFor(final)))
                return true;
        }
        return false;
    }

    // Every file the journey added to the device is the configuration, a
    // partial download, or a whole download in a signed-in account's cache.
    void scanDevice() {
        for (auto& p : deviceFiles()) {
            // The configuration, and the credential store that keeps the
            // key its tokens are sealed with.
            if (s->baseline.count(p) || p == bl::BLAccountStore::kConfigPath ||
                p.rfind("/var/mobile/Library/Keychains/", 0) == 0)
                continue;
            // Only signed-in services can own a file. The ones signed out keep their old
            // cacheFolder, so the signedIn test is what excludes them.
            int owner = -1;
            for (int i = 0; i < 4; ++i)
                if (s->signedIn[i] && p.rfind(s->cacheFolder[i] + "/", 0) == 0) owner = i;
            if (owner < 0)
                return breaks(promise::kOutside, p + " was written outside every signed-in account's cache folder");
            // A registered download is judged by settleDownloads() once it has ended, not here.
            if (bl::registeredDownload(p)) continue;
            if (isPartOfADownload(p)) continue;
            auto it = s->cached.find(p);
            if (it == s->cached.end())
                return breaks(promise::kFinalName, p + " lies under a final name but no download of it completed");
            std::string got = readAll(s->device->root() + p);
            if (got != it->second) return breaks(promise::kFinalName, p + ": " + difference(got, it->second));
        }
        // A cached file may vanish from the device without breaking a promise. Its entry goes too,
        // so if the file appears again, another completed download has to account for it.
        for (auto it = s->cached.begin(); it != s->cached.end();)
            it = fs::exists(s->device->root() + it->first) ? std::next(it) : s->cached.erase(it);
    }

    // In memory every step; on disk whenever the step wrote the file.
    void checkConfiguration() {
        auto real = foundation::Device::realPath(bl::BLAccountStore::kConfigPath);
        Ref<NSDictionary> onDisk;
        // No file is acceptable until a step has saved. If there is one, it is decoded after every
        // step, so a damaged file shows up in the step that damaged it.
        if (real && fs::exists(*real)) {
            auto decoded = bl::BLAccountStore::decode(readAll(*real));
            if (!decoded) return breaks(promise::kConfig, "the configuration file does not load");
            onDisk = decoded.value();
        }
        // The same comparison serves memory and disk; accountsOf gives the accounts of one service
        // from either. A null array counts as no accounts, and a service may hold at most one.
        auto compare = [&](const std::string& where, auto accountsOf) {
            for (int i = 0; i < 4; ++i) {
                Ref<NSArray> accounts = accountsOf(i);
                std::size_t n = accounts ? accounts->count() : 0;
                if (n != (s->signedIn[i] ? 1u : 0u))
                    return breaks(promise::kConfig, where + " holds " + std::to_string(n) + " accounts of " +
                                                        bl::service[i].name + ", expected " +
                                                        (s->signedIn[i] ? "1" : "0"));
                if (!n) continue;
                auto got = historyOf(accounts->items()[0].as<NSDictionary>());
                // Compares the order as well as the paths, since the newest bookmark has to stand
                // first.
                if (got != s->history[i]) {
                    std::string g, w;
                    for (auto& x : got) g += " " + x;
                    for (auto& x : s->history[i]) w += " " + x;
                    return breaks(promise::kConfig, where + " bookmarks of " + bl::service[i].name + " are [" + g +
                                                        " ], expected [" + w + " ]");
                }
            }
        };
        if (s->browser) compare("memory", [&](int i) { return s->browser->store().accounts(i); });
        // The file is compared only after a step known to have saved: in between, memory may
        // rightly be ahead of it, for example by a new bookmark.
        if (s->savePoint && s->rec.broken.empty()) {
            if (!onDisk) return breaks(promise::kConfig, "no configuration file after a save");
            compare("the file", [&](int i) { return onDisk->objectForKey("z" + std::to_string(i)).ref<NSArray>(); });
        }
    }

    // Every bearer token went to the service it was issued by. Also keeps
    // the step's requests for the record.
    void checkTokens() {
        for (auto& r : emu_->requestsSince(s->cursor)) {
            int svc = serviceOfRequest(r.path);
            if (svc < 0) continue;
            s->requests.push_back(r.method + " " + r.target.substr(0, 120) + " -> " + std::to_string(r.status) +
                                  (r.dropped ? " (dropped)" : ""));
            // Counted in the order the emulator saw the requests, so a refusal allows only a
            // refresh that comes after it. Refused, refreshed, refreshed breaks the promise at the
            // second refresh, because the first set the count back to 0.
            if (r.status == 401) ++s->refused[svc];
            if (r.body.find("grant_type=refresh_token") != std::string::npos) {
                if (s->refused[svc] == 0)
                    breaks(promise::kRefresh, bl::service[svc].name + " was asked for a new token by " + r.path +
                                                  " though it refused no request since the last one");
                s->refused[svc] = 0;
            }
            if (r.authorization.rfind("Bearer ", 0) != 0) continue;
            // The emulator knows which service issued each token; a negative answer means that it
            // issued no such token.
            int issued = emu_->tokenService(r.authorization.substr(7));
            if (issued != svc)
                return breaks(promise::kTokens, r.method + " " + r.path + " of " + bl::service[svc].name +
                                                    " carried a token " +
                                                    (issued < 0 ? "never issued" : "of " + bl::service[issued].name));
        }
    }

    // A listing that went through shows the folder it is of.
    void checkOwnFolder() {
        auto* list = topList();
        // There is nothing to compare if no listing was asked for, if an alert told the user of a
        // failure, or if the rows are still on their way.
        if (!s->listed || s->alerted || !list || list->isBusy()) return;
        // A list kept from before the step was not listed again (unless refreshed).
        for (auto& w : s->listsBefore)
            if (w.lock().get() == list && !s->refreshed) return;
        std::set<std::string> shown;
        for (auto& e : list->folderContents()) shown.insert(e->displayName());
        const std::string path = list->fullPath();
        // Without a network the list shows the listing it stored, marked so.
        if (list->isOffline()) {
            std::set<std::string> stored;
            // If no listing is stored, the expected set stays empty, and an offline list must then
            // show no rows.
            if (auto listing = bl::storedListing(list->account().get(), path))
                for (std::size_t i = 0; i < listing->count(); ++i)
                    stored.insert(listing->objectAtIndex(i).as<NSArray>()->objectAtIndex(0).str());
            if (shown != stored)
                breaks(promise::kOwnFolder, path + " is offline, yet shows other rows than its stored listing");
            return;
        }
        // Another step may have taken the folder away. An empty list is accepted then; rows
        // without an alert are not.
        if (!s->remote.isFolder(path)) {
            if (!shown.empty())
                breaks(promise::kOwnFolder, path + " is gone remotely, yet its list shows " +
                                                std::to_string(shown.size()) + " rows without an alert");
            return;
        }
        auto remote = s->remote.namesIn(path);
        // Both sides are sets, so the order of the rows and a row shown twice are not compared.
        if (shown != remote) {
            std::string g, w;
            for (auto& x : shown) g += " " + x;
            for (auto& x : remote) w += " " + x;
            breaks(promise::kOwnFolder, path + " shows [" + g + " ] where the folder holds [" + w + " ]");
        }
    }

    // Points to the state of the running journey and is null between journeys, so the helpers
    // above may be called only from within runJourney().
    State* s = nullptr;
    const Plan* plan_ = nullptr;
};

// Each seed runs as a journey of its own, and a broken one doesn't stop those after it. The tally
// takes in every record, whether it kept its promises or not.
TEST_F(WorldJourney, SeededJourneysKeepTheBrowsersPromises) {
    const Plan plan = Plan::fromEnvironment(3);
    Tally tally;
    const auto started = std::chrono::steady_clock::now();
    // A campaign prints the first failures in full and fails once, with
    // the summary; a short run fails once per broken journey.
    constexpr std::uint64_t kCampaignReplays = 20;
    std::uint64_t failed = 0;
    for (auto seed : plan.seeds) {
        int steps = 0;
        Record rec = runJourney(seed, plan, steps);
        tally.add(rec, steps);
        // Outside a campaign each broken journey is a test failure here, and failed stays 0. In a
        // campaign the second branch counts every break but prints only the first 20; a verbose
        // plan prints the remaining records too, including those of journeys that kept every
        // promise.
        if (!rec.broken.empty() && !plan.campaign) ADD_FAILURE() << rec.replay();
        else if ((!rec.broken.empty() && ++failed <= kCampaignReplays) || plan.verbose)
            std::printf("%s", rec.replay().c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("world journeys: %s; %.1f s\n", tally.summary().c_str(), seconds);
    if (plan.campaign) {
        EXPECT_EQ(failed, 0u) << tally.summary();
    }
}

}  // namespace
}  // namespace journey

#pragma once
// Folder lists against the cloud emulator: a device with a window on the
// virtual clock, the emulator serving a small tree on loopback, and a
// stand-in of the cloud controller that answers what a folder list asks of
// its navigation controller and records what the list tells it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cloud/list_controller.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "cloudemu/emulator.h"
#include "cloud_suite.h"
#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/run_loop.h"
#include "foundation/temp_device.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/views/ui_window.h"

namespace listtest {

using bl::BLCloudListController;
using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

using cloudtest::writeFile;

// What the cloud controller gives its folder lists, and a record of what
// they send it.
class StandInCloudController : public uikit::UINavigationController {
public:
    // Without a root the answer is nil, not an empty text.
    Value cacheRoot() const { return cacheRoot_.empty() ? Value() : Value(cacheRoot_); }
    Value dismissItem() const { return Value(dismiss); }
    Value infoItem() const { return Value(info); }
    Value historyItem() const { return Value(history); }
    Value actionDelegate() { return Value(static_cast<objc::Object*>(this)); }
    // As the cloud controller renews the open account.
    void serviceSaveTokens(long service, const Value& tokens) {
        // A save is recorded here even if the check below turns its tokens away.
        savedTokens.emplace_back(service, tokens.ref<NSDictionary>());
        auto* t = tokens.as<NSDictionary>();
        // The keys change on the way into the account: "access_token" is stored as "token" and
        // "refresh_token" as "rtoken".
        if (!t || !openAccount || !t->objectForKey("access_token").isString()) return;
        openAccount->setObjectForKey(t->objectForKey("access_token"), "token");
        // Tokens without a new refresh token leave the account's old "rtoken" in place.
        if (t->objectForKey("refresh_token").isString())
            openAccount->setObjectForKey(t->objectForKey("refresh_token"), "rtoken");
    }
    void saveConfig() { ++saves; }
    bool shouldAutorotateToInterfaceOrientation(long o) override { return o == 1 || o == 3; }
    void signInAgainToService(long service) { signIns.push_back(service); }
    void cloudControllerDidSelectItemsAtPaths(const Value& controller, const Value& paths) {
        // If `paths` is not an array, an empty list is still recorded, so the size of `picked`
        // counts the calls.
        std::vector<std::string> list;
        if (auto* a = paths.as<NSArray>())
            for (auto& v : a->items()) list.push_back(v.str());
        picked.push_back(list);
        // Grows together with `picked`, so one index in both belongs to one call.
        pickedBy.push_back(controller.object() == this);
    }

    static void registerOnce() {
        // The initialiser of a local static runs at the first call alone. SetUp calls this for
        // each test, and the class name must not be registered again.
        static const bool done = [] {
            using S = StandInCloudController;
            // The selectors have to match what a list sends; a method left out here could not be
            // reached through the runtime.
            objc::ClassBuilder<S>("ListTestCloudController", "UINavigationController")
                .method<&S::cacheRoot>("cacheRoot")
                .method<&S::dismissItem>("dismissItem")
                .method<&S::infoItem>("infoItem")
                .method<&S::historyItem>("historyItem")
                .method<&S::actionDelegate>("actionDelegate")
                .method<&S::serviceSaveTokens>("service:saveTokens:")
                .method<&S::saveConfig>("saveConfig")
                .method<&S::shouldAutorotateToInterfaceOrientation>("shouldAutorotateToInterfaceOrientation:")
                .method<&S::signInAgainToService>("signInAgainToService:")
                .method<&S::cloudControllerDidSelectItemsAtPaths>("cloudController:didSelectItemsAtPaths:");
            return true;
        }();
        (void)done;
    }

    std::string cacheRoot_;
    Ref<uikit::UIBarButtonItem> dismiss, info, history;
    // The fixture also hands this dictionary to the list, so a token renewed here is meant to
    // reach the list's next request.
    Ref<NSDictionary> openAccount;
    std::vector<std::pair<long, Ref<NSDictionary>>> savedTokens;
    int saves = 0;
    std::vector<long> signIns;
    std::vector<std::vector<std::string>> picked;
    std::vector<bool> pickedBy;
};

// An action handed through the runtime: counts its runs.
class CountingAction : public objc::NSObject {
public:
    void invoke() { ++runs; }
    int runs = 0;
    static void registerOnce() {
        static const bool done = [] {
            objc::ClassBuilder<CountingAction>("ListTestAction", "NSObject").method<&CountingAction::invoke>("invoke");
            return true;
        }();
        (void)done;
    }
};

// The device paths of one account's cache.
inline constexpr const char* kCacheRoot = "/var/mobile/Library/Caches/com.quorvane.brimlet/1_test";

class ListTest : public cloudtest::CloudSuite {
protected:
    // More entries than one page of Box or Google Drive (1000 each) holds.
    static constexpr int kBigFolderSize = 2500;

    // Runs once for the suite, so its tests share one tree and one emulator. A file that a test
    // changes stays changed for the tests after it.
    static void SetUpTestSuite() {
        makeTree("brimlet-list");
        writeFile(treeRoot_ + "/notes.txt", "hello\n");
        writeFile(treeRoot_ + "/Photos/a b.jpg", std::string(500, 'j'));
        writeFile(treeRoot_ + "/Photos/file2.txt", "2");
        // Byte order would put "File10.txt" before "a b.jpg" and "file2.txt". The tests expect it
        // last, with case ignored and 2 counted before 10.
        writeFile(treeRoot_ + "/Photos/File10.txt", "10");
        writeFile(treeRoot_ + "/Photos/Trips/beach.jpg", "sand");
        std::filesystem::create_directories(treeRoot_ + "/Photos/Empty");
        // Numbers without leading zeros, so that text order (f1, f10, f100) differs from counting
        // order.
        for (int i = 1; i <= kBigFolderSize; ++i) writeFile(treeRoot_ + "/Big/f" + std::to_string(i), "");
        writeFile(treeRoot_ + "/Rev/keep.txt", "kept");
        writeFile(treeRoot_ + "/Rev/change.txt", "changing");
        cloudemu::Options o;
        o.tokenLifetime = 600;
        startCloud(o);
    }

    void SetUp() override {
        ASSERT_EQ(device.populateError(), "");
        StandInCloudController::registerOnce();
        CountingAction::registerOnce();
        // The runtime has to know the classes before a test makes a list or sends it a selector.
        bl::registerCloudListClasses();
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        foundation::RunLoop::main().adoptCurrentThread();
        uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
        pointServicesAtCloud();
        window = uikit::UIWindow::create(uikit::Screen::bounds());
    }
    void TearDown() override {
        // Replies still held back are let go first, so that the settle below can bring their
        // requests to an end.
        emu_->releaseHeld();
        for (auto& a : uikit::UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        settle();
        // TearDown also runs after a SetUp that failed early, when there is no window yet. Taking
        // the root controller away lets the lists on screen go, and the last settle handles what
        // that sets off.
        if (window) window->setRootViewController(nullptr);
        settle();
    }

    // Runs the main loop until it has nothing left to do. Checks made before this see the state
    // with requests still on their way.
    static void settle() { foundation::RunLoop::main().runUntilIdle(); }

    // An account record as a completed sign-in leaves it.
    Ref<NSDictionary> signedIn(int service) {
        // The account gets tokens and nothing else: no stored listing, folder hash or item id, so
        // its first listing starts from nothing.
        auto tokens = emu_->issueTokens(service);
        auto account = NSDictionary::create();
        account->setObjectForKey(Value(tokens.access), "token");
        if (!tokens.refresh.empty()) account->setObjectForKey(Value(tokens.refresh), "rtoken");
        return account;
    }

    Ref<StandInCloudController> controller(const Ref<NSDictionary>& account, bool withDismiss = true) {
        auto c = objc::make<StandInCloudController>();
        c->cacheRoot_ = kCacheRoot;
        if (withDismiss)
            c->dismiss = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemCancel, Value(), "");
        c->info = uikit::UIBarButtonItem::createTitle("i", 0, Value(), "");
        c->history = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemBookmarks, Value(), "");
        c->openAccount = account;
        return c;
    }

    // A folder list as the root of a stand-in cloud controller on screen;
    // its first listing is sent but not yet answered.
    Ref<BLCloudListController> show(int service, const Ref<NSDictionary>& account, const std::string& path,
                                    bool withDismiss = true) {
        cloud = controller(account, withDismiss);
        auto list = BLCloudListController::create(service, account, path);
        // The list has to be inside the navigation controller before its view loads, since it asks
        // that controller for the cache root and the bar buttons.
        cloud->initWithRootViewController(list);
        window->setRootViewController(cloud);
        window->makeKeyAndVisible();
        // Asking for the view loads it, and that sends the first listing request.
        list->view();
        return list;
    }
    Ref<BLCloudListController> open(int service, const Ref<NSDictionary>& account, const std::string& path,
                                    bool withDismiss = true) {
        auto list = show(service, account, path, withDismiss);
        settle();
        return list;
    }

    // The list of a folder reached as a user does: the root, then a tap on
    // each folder row on the way down.
    Ref<BLCloudListController> openFolder(int service, const Ref<NSDictionary>& account, const std::string& path) {
        Ref<BLCloudListController> list = open(service, account, "/");
        std::string at = "/";
        std::size_t from = 1;
        while (from < path.size()) {
            // For "/Photos/Trips" the first turn finds the slash at 7 and takes "Photos"; the
            // second starts at 8, finds no slash and takes the rest, "Trips".
            std::size_t slash = path.find('/', from);
            std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            tapRow(*list, name);
            settle();
            auto* top = dynamic_cast<BLCloudListController*>(cloud->topViewController());
            // The same list still on top means that the tap opened no folder. The caller gets null
            // and has to check for it.
            if (!top || top == list.get()) return nullptr;
            list = Ref<BLCloudListController>(top);
            // Without this break, npos + 1 would wrap to 0 and the walk would start again.
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        return list;
    }

    static std::vector<std::string> rowNames(const BLCloudListController& list) {
        std::vector<std::string> names;
        for (auto& e : list.folderContents()) names.push_back(e->displayName());
        return names;
    }
    static long rowOf(const BLCloudListController& list, const std::string& name) {
        const auto& rows = list.folderContents();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->displayName() == name) return static_cast<long>(i);
        return -1;
    }
    // A user's tap on the row of that name.
    static void tapRow(BLCloudListController& list, const std::string& name) {
        long row = rowOf(list, name);
        // A fatal assertion leaves this helper alone; the calling test goes on after it.
        ASSERT_GE(row, 0) << name;
        list.tableView()->userSelectRow(uikit::NSIndexPath::create(row, 0).get());
    }

    // `match` is a plain function pointer, so a lambda passed here cannot capture anything.
    static std::vector<cloudemu::RequestRecord> requestsWhere(bool (*match)(const cloudemu::RequestRecord&)) {
        std::vector<cloudemu::RequestRecord> out;
        for (auto& r : emu_->requests())
            if (match(r)) out.push_back(r);
        return out;
    }
    static std::size_t refreshRequests() {
        return requestsWhere([](const cloudemu::RequestRecord& r) {
                   return r.body.find("grant_type=refresh_token") != std::string::npos;
               })
            .size();
    }
    // Counts GETs that carry an authorization, whatever they ask for, so a download sent that way
    // would count as well.
    static std::size_t listingRequests() {
        return requestsWhere(
                   [](const cloudemu::RequestRecord& r) { return r.method == "GET" && !r.authorization.empty(); })
            .size();
    }

    // The two parts are joined as they are, so a device path has to begin with a slash.
    std::string real(const std::string& devicePath) const { return device.root() + devicePath; }
    void putFile(const std::string& devicePath, const std::string& bytes = "x") const {
        writeFile(real(devicePath), bytes);
    }
    bool exists(const std::string& devicePath) const { return std::filesystem::exists(real(devicePath)); }

    static std::vector<Ref<uikit::UIAlertView>> alerts() { return uikit::UIAlertView::shownAlerts(); }

    // Declared first and so destroyed last, after the window and the controller that were used on
    // it.
    TempDevice device{true};
    Ref<uikit::UIWindow> window;
    Ref<StandInCloudController> cloud;
};

}  // namespace listtest

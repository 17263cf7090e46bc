#pragma once
// Rows, downloads, links and previews of folder lists against the cloud
// emulator: the folder-list fixture with a folder of files to download, a
// stand-in cloud controller that also records the links it is handed, and
// a small server for link replies the emulator never gives.
#include <mutex>

#include "cloud/cloud_download.h"
#include "cloud/cloud_table_cell.h"
#include "foundation/bundle.h"
#include "foundation/fd_io.h"
#include "list_fixture.h"
#include "support/loopback_server.h"
#include "uikit/gestures/ui_gesture_recognizer.h"

namespace rowstest {

using bl::BLCloudDownload;
using bl::BLCloudListController;
using bl::BLCloudTableCell;
using foundation::NSArray;
using foundation::NSDictionary;
using listtest::StandInCloudController;
using objc::Ref;
using objc::Value;

// Bytes that differ from block to block.
inline std::string patternBytes(std::size_t size) {
    std::string s(size, '\0');
    // A fixed seed, so a second call with the same size gives the same bytes and a test can
    // compare a download without keeping a copy.
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator that wraps at 2^32 repeat after
        // a few steps.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string readFile(const std::string& path) { return foundation::readWholeFile(path).valueOr(""); }

class LinkRecordingController : public StandInCloudController {
public:
    void cloudControllerDidSelectLink(const Value& controller, const Value& link) {
        links.push_back(link.str());
        linkedBy.push_back(controller.object() == this);
    }
    static void registerOnce() {
        static const bool done = [] {
            StandInCloudController::registerOnce();
            objc::ClassBuilder<LinkRecordingController>("RowsTestCloudController", "ListTestCloudController")
                .method<&LinkRecordingController::cloudControllerDidSelectLink>("cloudController:didSelectLink:");
            return true;
        }();
        (void)done;
    }
    std::vector<std::string> links;
    std::vector<bool> linkedBy;
};

// Answers every request with the status and body it is given.
class ReplyServer {
public:
    ReplyServer()
        : server_(testsupport::LoopbackServer::everything([this](const httplib::Request&, httplib::Response& res) {
              std::lock_guard<std::mutex> g(mutex_);
              res.status = status_;
              res.set_content(body_, "application/json");
          })) {}
    void reply(int status, std::string body) {
        std::lock_guard<std::mutex> g(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string baseURL() const { return server_.url(); }
    bool running() const { return server_.running(); }

private:
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    testsupport::LoopbackServer server_;  // last: stopped before what it answers from goes
};

class RowsTest : public listtest::ListTest {
protected:
    // Large enough to arrive in many blocks.
    static constexpr std::size_t kBigSize = 2 * 1024 * 1024 + 77;

    static void SetUpTestSuite() {
        ListTest::SetUpTestSuite();
        // 2097229 bytes: the size is odd, so blocks of an even size leave a short last one.
        listtest::writeFile(treeRoot_ + "/Rows/big.bin", patternBytes(kBigSize));
        listtest::writeFile(treeRoot_ + "/Rows/small.txt", "small\n");
        // Not a safe cache name as it stands.
        listtest::writeFile(treeRoot_ + "/Rows/%odd.txt", "odd\n");
        std::filesystem::create_directories(treeRoot_ + "/Rows/Sub");
    }

    void SetUp() override {
        ListTest::SetUp();
        LinkRecordingController::registerOnce();
        links = nullptr;
    }
    // Downloads are cancelled first, before the base fixture is taken down. The throttle, chunking
    // and language are put back so that a test which changed them does not affect the next.
    void TearDown() override {
        for (auto& d : bl::runningDownloads()) d->cancelByUser();
        emu_->setThrottle(0);
        emu_->setChunkedContent(false);
        foundation::setPreferredLanguage("en");
        ListTest::TearDown();
    }

    // The list of a folder on screen under a controller that records
    // links, reached as a user does: the root, then each folder's row.
    Ref<BLCloudListController> openList(int service, const Ref<NSDictionary>& account, const std::string& path) {
        auto c = objc::make<LinkRecordingController>();
        c->cacheRoot_ = listtest::kCacheRoot;
        c->dismiss = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemCancel, Value(), "");
        c->info = uikit::UIBarButtonItem::createTitle("i", 0, Value(), "");
        c->history = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemBookmarks, Value(), "");
        c->openAccount = account;
        links = c.get();
        cloud = c;
        auto list = BLCloudListController::create(service, account, "/");
        c->initWithRootViewController(list);
        window->setRootViewController(c);
        window->makeKeyAndVisible();
        list->view();
        settle();
        // For "/Photos/Trips" from starts at 1 and the slash is found at 7, so "Photos" is tapped;
        // from then is 8, no slash follows, "Trips" is tapped and from becomes 13, the length,
        // which ends the loop. "/" skips the loop and gives the root list.
        std::size_t from = 1;
        while (from < path.size()) {
            const std::size_t slash = path.find('/', from);
            tapRow(*list, path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
            settle();
            auto* top = dynamic_cast<BLCloudListController*>(c->topViewController());
            // The top did not change, so the row was missing or was no folder: null tells the
            // caller.
            if (!top || top == list.get()) return nullptr;
            list = Ref<BLCloudListController>(top);
            from = slash == std::string::npos ? path.size() : slash + 1;
        }
        return list;
    }

    static BLCloudTableCell* cellOf(BLCloudListController& list, const std::string& name) {
        long row = rowOf(list, name);
        if (row < 0) return nullptr;
        return dynamic_cast<BLCloudTableCell*>(
            list.tableView()->cellForRowAtIndexPath(uikit::NSIndexPath::create(row, 0).get()));
    }
    static bool highlighted(uikit::UITableViewCell* cell) {
        return cell && cell->backgroundView() && cell->backgroundView()->backgroundColor();
    }
    static std::string cachePathOf(const BLCloudListController& list, const std::string& name) {
        return list.cacheFilePath(name).value_or("");
    }
    BLCloudDownload* downloadOf(const BLCloudListController& list, const std::string& name) const {
        return bl::registeredDownload(cachePathOf(list, name));
    }
    // Runs the loop until the download of that row has written a block.
    bool untilSomeBytes(const BLCloudListController& list, const std::string& name) {
        return foundation::RunLoop::main().runUntil(
            [&] {
                auto* d = downloadOf(list, name);
                return d && d->receivedLength() > 0;
            },
            30);
    }
    static std::string alertTitles() {
        std::string out;
        for (auto& a : alerts()) out += (out.empty() ? "" : "|") + a->title();
        return out;
    }
    // Requests for a file's content (any service), as the emulator got them.
    static std::size_t contentRequests() {
        return requestsWhere([](const cloudemu::RequestRecord& r) {
                   return r.path.find("/content") != std::string::npos || r.path.rfind("/1/files/dropbox", 0) == 0 ||
                          r.target.find("alt=media") != std::string::npos;
               })
            .size();
    }
    static bool isRight(BLCloudListController& list, uikit::UIBarButtonItem* item) {
        return list.navigationItem()->rightBarButtonItem() == item;
    }

    LinkRecordingController* links = nullptr;
};

}  // namespace rowstest

#pragma once
// The whole cloud browser against the cloud emulator: a device with a key
// window on the virtual clock, the emulator serving a small tree on
// loopback, and the browser's classes registered as Brimlet's start-up
// registers them.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/account_store.h"
#include "cloud/cloud_classes.h"
#include "cloud/cloud_controller.h"
#include "cloud/home_controller.h"
#include "cloud/list_controller.h"
#include "cloud/service.h"
#include "cloud/web_controller.h"
#include "cloudemu/emulator.h"
#include "cloud_suite.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/run_loop.h"
#include "foundation/temp_device.h"
#include "uikit/alerts/ui_alerts.h"
#include "automation/web_verbs.h"
#include "support/loopback_server.h"
#include "uikit/views/ui_window.h"

namespace browsertest {

using bl::BLCloudController;
using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

using cloudtest::writeFile;

// A loopback server that answers every request with a 307 to `location`,
// or with an empty JSON object when there is none, and keeps what it got.
class RecordingServer {
public:
    explicit RecordingServer(std::string location = {})
        : location_(std::move(location)),
          server_(testsupport::LoopbackServer::everything([this](const httplib::Request& req, httplib::Response& res) {
              {
                  std::lock_guard<std::mutex> g(mutex_);
                  received_.push_back(req.method + " " + req.path + " " + req.body);
              }
              if (location_.empty()) {
                  res.set_content("{}", "application/json");
              } else {
                  res.status = 307;
                  res.set_header("Location", location_);
              }
          })) {}
    std::string baseURL() const { return server_.url(); }
    std::vector<std::string> received() const {
        std::lock_guard<std::mutex> g(mutex_);
        return received_;
    }

private:
    std::string location_;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    testsupport::LoopbackServer server_;  // last: stopped before what it answers from goes
};

class BrowserTest : public cloudtest::CloudSuite {
protected:
    static void SetUpTestSuite() {
        makeTree("brimlet-browser");
        writeFile(treeRoot_ + "/notes.txt", "hello\n");
        writeFile(treeRoot_ + "/A/B/one.txt", "1");
        writeFile(treeRoot_ + "/A/C/two.txt", "2");
        cloudemu::Options o;
        o.dropboxTokensExpire = true;
        startCloud(o);
    }

    void SetUp() override {
        ASSERT_EQ(device.populateError(), "");
        static const bool registered = [] {
            bl::registerCloudClasses();
            return true;
        }();
        (void)registered;
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        foundation::RunLoop::main().adoptCurrentThread();
        uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
        pointServicesAtCloud();
        window = uikit::UIWindow::create(uikit::Screen::bounds());
    }
    void TearDown() override {
        for (auto& a : uikit::UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        for (auto& s : uikit::UIActionSheet::shownSheets()) s->dismissWithClickedButtonIndexAnimated(-1, false);
        settle();
        if (window) window->setRootViewController(nullptr);
        browser.reset();
        settle();
        uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
    }

    static void settle() { foundation::RunLoop::main().runUntilIdle(); }

    // A new browser as the attachment menu makes it, shown in the window.
    BLCloudController* open() {
        browser = objc::make<BLCloudController>();
        window->setRootViewController(browser);
        window->makeKeyAndVisible();
        browser->view();
        settle();
        return browser.get();
    }
    // Closes the browser: the window lets go of it and it is destroyed.
    void close() {
        window->setRootViewController(nullptr);
        browser.reset();
        settle();
    }

    bl::BLCloudHomeController* home() const {
        return browser ? dynamic_cast<bl::BLCloudHomeController*>(browser->topViewController()) : nullptr;
    }
    bl::BLCloudWebController* page() const {
        return browser ? dynamic_cast<bl::BLCloudWebController*>(browser->topViewController()) : nullptr;
    }
    bl::BLCloudListController* topList() const {
        return browser ? dynamic_cast<bl::BLCloudListController*>(browser->topViewController()) : nullptr;
    }
    std::vector<std::string> stackPaths() const {
        std::vector<std::string> out;
        for (auto& vc : browser->stack())
            if (auto* list = dynamic_cast<bl::BLCloudListController*>(vc.get())) out.push_back(list->fullPath());
        return out;
    }

    // Taps the add row of a service's section in the accounts list.
    void tapAddRow(long service) {
        auto* list = home();
        ASSERT_NE(list, nullptr);
        long rows = list->tableView()->numberOfRowsInSection(service);
        auto path = uikit::NSIndexPath::create(rows - 1, service);
        list->tableView()->userSelectRow(path.get());
        settle();
    }
    // The whole sign-in as a user does it: the add row, then Allow.
    void signIn(long service) {
        tapAddRow(service);
        ASSERT_NE(page(), nullptr) << "no sign-in page";
        ASSERT_TRUE(automation::approveSignIn(automation::shownWebView()).ok());
        settle();
    }

    // The configuration file as it is on disk, or none.
    static Ref<NSDictionary> configOnDisk() {
        auto real = foundation::Device::realPath(bl::BLAccountStore::kConfigPath);
        auto bytes = real ? foundation::readWholeFile(*real) : foundation::Failure{"outside the device"};
        return bytes ? bl::BLAccountStore::decode(*bytes).valueOr(nullptr) : nullptr;
    }
    static Ref<NSArray> accountsOnDisk(long service) {
        auto config = configOnDisk();
        return config ? config->objectForKey("z" + std::to_string(service)).ref<NSArray>() : nullptr;
    }
    // The names of the rows of the list on top.
    std::vector<std::string> topRows() const {
        std::vector<std::string> out;
        if (auto* list = topList())
            for (auto& e : list->folderContents()) out.push_back(e->displayName());
        return out;
    }
    // Back to the accounts list, and the browser closed.
    void leaveAndClose() {
        browser->saveConfig();
        browser->store().leaveAccount(browser->currentPath());
        close();
    }
    static std::vector<std::string> requestsTo(const std::string& pathPart) {
        std::vector<std::string> out;
        for (auto& r : emu_->requests())
            if (r.path.find(pathPart) != std::string::npos) out.push_back(r.method + " " + r.path);
        return out;
    }

    TempDevice device{true};
    Ref<uikit::UIWindow> window;
    Ref<BLCloudController> browser;
};

}  // namespace browsertest

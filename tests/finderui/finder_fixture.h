/*
 * Sets up and tears down what each browser test shares, and offers short helpers for files,
 * presentation and reading the screen. Tests name files by device path; the helpers turn these
 * into real paths below the temporary root. A browser comes from make(), goes on screen through
 * one of the present helpers, and reports to the delegate, which sends dismiss back to it.
 * Animations and queued work advance only while the run loop runs, so a test calls settle() before
 * looking at their outcome.
 */
#pragma once
// A device with a window on screen and a file browser to show in it, on the
// virtual clock; a delegate that records what the browser reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "finder/lf_finder_controller.h"
#include "finder/lf_finder_list_controller.h"
#include "foundation/collections.h"
#include "foundation/error.h"
#include "foundation/fd_io.h"
#include "foundation/run_loop.h"
#include "foundation/temp_device.h"
#include "objc/class_builder.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/views/ui_window.h"

namespace finderui {

using finder::LFFinderController;
using objc::Ref;
using objc::Value;

// Records the browser's reports and closes the browser, as the mail
// program's handlers do.
class RecordingDelegate : public objc::NSObject {
public:
    // One inner list per report, so a test can tell a single report of three files from three
    // reports.
    std::vector<std::vector<std::string>> picked;
    std::vector<std::string> chosen;
    // Goes false at the first report made off the main thread and stays false, whatever follows.
    bool allOnMainThread = true;

    void finderDidSelectItemsAtPaths(const Value& browser, const Value& paths) {
        allOnMainThread = allOnMainThread && foundation::RunLoop::main().isMainThread();
        std::vector<std::string> list;
        // Anything other than an array is recorded as an empty list, so the report still counts.
        if (auto* a = paths.as<foundation::NSArray>())
            for (auto& v : a->items()) list.push_back(v.str());
        picked.push_back(list);
        // Sent after recording, so the paths are kept before the browser starts to go away.
        objc::send(browser, "dismiss");
    }
    void finderDidSelectPath(const Value& browser, const std::string& path) {
        allOnMainThread = allOnMainThread && foundation::RunLoop::main().isMainThread();
        chosen.push_back(path);
        objc::send(browser, "dismiss");
    }
    static void registerOnce() {
        // The static's initializer runs once per process, so SetUp() can call this for every test
        // without registering the class again.
        static const bool done = [] {
            objc::ClassBuilder<RecordingDelegate>("FinderRecordingDelegate", "NSObject")
                .method<&RecordingDelegate::finderDidSelectItemsAtPaths>("finder:didSelectItemsAtPaths:")
                .method<&RecordingDelegate::finderDidSelectPath>("finder:didSelectPath:");
            return true;
        }();
        (void)done;
    }
};

class BrowserTest : public ::testing::Test {
protected:
    // The order matters: the delegate class is registered before an instance is made, the loop
    // gets its clock and thread before anything is queued on it, and the screen is configured
    // before the window takes its bounds.
    void SetUp() override {
        RecordingDelegate::registerOnce();
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        foundation::RunLoop::main().adoptCurrentThread();
        uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
        // The presenter captures this fixture, so TearDown() has to remove it before the fixture
        // is destroyed.
        foundation::setAlertPresenter(
            [this](const std::string& title, const std::string& message) { alerts.push_back(title + ": " + message); });
        window = uikit::UIWindow::create(uikit::Screen::bounds());
        root = uikit::UIViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        delegate = objc::make<RecordingDelegate>();
        settle();
    }
    void TearDown() override {
        // Runs leftover work first, while the window, the delegate and the alert presenter are
        // still in place.
        settle();
        foundation::setAlertPresenter({});
        uikit::Screen::configure(uikit::UIUserInterfaceIdiomPhone);
    }

    // On the virtual clock, timers and animations run to their end without real waiting.
    static void settle() { foundation::RunLoop::main().runUntilIdle(); }

    // Plain joining: the device path must be absolute, as in root + "/var/mobile/Documents".
    std::string real(const std::string& devicePath) const { return device.root() + devicePath; }
    // Creates missing parent folders and replaces a file that already exists. Binary mode keeps
    // the bytes as given.
    void put(const std::string& devicePath, const std::string& bytes = "x") const {
        std::filesystem::create_directories(std::filesystem::path(real(devicePath)).parent_path());
        std::ofstream(real(devicePath), std::ios::binary) << bytes;
    }
    void folder(const std::string& devicePath) const { std::filesystem::create_directories(real(devicePath)); }
    std::string contents(const std::string& devicePath) const {
        // A file that cannot be read gives the same empty text as an empty file; exists() tells
        // the two apart.
        return foundation::readWholeFile(real(devicePath)).valueOr("");
    }
    bool exists(const std::string& devicePath) const { return std::filesystem::exists(real(devicePath)); }

    // The browser as the mail program makes it: alloc, an init, setters.
    Ref<LFFinderController> make(long mode = -1) {
        Value b = objc::sendClass("LFFinderController", "alloc");
        // A negative mode stands for plain init; any other value is passed to initWithMode:.
        b = mode < 0 ? objc::send(b, "init") : objc::send(b, "initWithMode:", mode);
        return b.ref<LFFinderController>();
    }
    void presentModally(const Ref<LFFinderController>& b) {
        objc::send(root, "presentViewController:animated:completion:", b, true, Value());
        settle();
    }
    // Returns after the popover has finished appearing. The caller gets the popover to ask whether
    // it is still visible.
    Ref<uikit::UIPopoverController> presentInPopover(const Ref<LFFinderController>& b) {
        auto p = uikit::UIPopoverController::create(b);
        p->setPopoverContentSize({320, 560});
        p->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated({{10, 10}, {40, 40}}, root->view(), 15, true);
        settle();
        return p;
    }
    // Reads the entries of the list on top, not its cells, so rows scrolled out of sight are
    // included and lists further back are not.
    static std::vector<std::string> rowNames(LFFinderController* b) {
        std::vector<std::string> out;
        for (auto& e : b->topList()->entries()) out.push_back(e->displayName());
        return out;
    }
    // Tests isViewLoaded() first, because asking for the view would itself load it.
    bool onScreen(LFFinderController* b) const { return b->isViewLoaded() && b->view()->window() == window.get(); }

    // Declared before the window, root and delegate, so it is destroyed after them. With false the
    // device starts without the system files.
    TempDevice device{false};
    Ref<uikit::UIWindow> window;
    Ref<uikit::UIViewController> root;
    Ref<RecordingDelegate> delegate;
    std::vector<std::string> alerts;
    const std::string docs = "/var/mobile/Documents";
};

}  // namespace finderui

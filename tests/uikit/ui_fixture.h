/*
 * Gives each UI test a fresh window on a phone-sized screen and a main run loop whose time passes
 * without real waiting. SetUp prepares the clock and the screen before it makes the window; a test
 * then shows a root controller and drains the loop to let the work it started finish. TearDown
 * clears what lives outside the fixture, such as open alerts and queued work. LogController writes
 * into a list owned by the test, so the order of calls across several controllers can be compared.
 */
#pragma once
// A phone screen with a key window, on the virtual clock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "foundation/run_loop.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/views/ui_window.h"

namespace uitest {

using namespace uikit;
using objc::Ref;
using objc::Value;

// A controller that writes its appearance and rotation calls into a log.
class LogController : public UIViewController {
public:
    // The log is not owned and must outlive the controller. With null, as many tests pass, the
    // calls are simply not recorded.
    LogController(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
        setTitle(name_);
    }
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    // Orientation 1 is accepted whatever the flag says; the flag decides the others.
    bool shouldAutorotateToInterfaceOrientation(long o) override { return allowLandscape || o == 1; }
    void willRotateToInterfaceOrientationDuration(long o, double) override { note("willRotate " + std::to_string(o)); }
    void didRotateFromInterfaceOrientation(long o) override { note("didRotate " + std::to_string(o)); }
    bool allowLandscape = true;

private:
    void note(const std::string& what) {
        if (log_) log_->push_back(name_ + " " + what);
    }
    std::string name_;
    std::vector<std::string>* log_;
};

class UIFixture : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().setClock(foundation::RunLoop::ClockKind::Virtual);
        Screen::configure(UIUserInterfaceIdiomPhone);
        // Made after configure, since the size comes from the screen's bounds.
        window = UIWindow::create(Screen::bounds());
    }
    void TearDown() override {
        // Shown alerts are listed outside the fixture, so one left open would still be there for
        // the next test.
        for (auto& a : UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        for (auto& s : UIActionSheet::shownSheets()) s->dismissWithClickedButtonIndexAnimated(-1, false);
        // Queued callbacks run while the root controller is still in place; it is let go only
        // afterwards.
        foundation::RunLoop::main().runUntilIdle();
        if (window) window->setRootViewController(nullptr);
        Screen::configure(UIUserInterfaceIdiomPhone);
    }
    // Shows the controller as the root of the key window.
    void show(const Ref<UIViewController>& root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void runLoop() { foundation::RunLoop::main().runUntilIdle(); }

    Ref<UIWindow> window;
    std::vector<std::string> log;
};

}  // namespace uitest

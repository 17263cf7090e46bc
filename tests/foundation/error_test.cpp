/*
 * Checks how error objects describe themselves and how their alerts reach the screen. Errors are
 * made by a C++ helper or through the runtime and then asked for domain, code and text. The
 * fixture makes the test thread the main run loop's thread and swaps in a presenter that records
 * each alert with the thread it ran on. An alert raised on the main thread appears at once, while
 * one from a worker waits until the main loop is run.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "foundation/error.h"
#include "foundation/run_loop.h"
#include "objc/runtime.h"

using namespace foundation;

namespace {

class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setClock(RunLoop::ClockKind::Virtual);
        RunLoop::main().adoptCurrentThread();
        // Work left over from earlier tests is run off before the recording presenter is
        // installed, so it cannot add alerts to this test's list.
        RunLoop::main().runUntilIdle();
        mainThread = std::this_thread::get_id();
        setAlertPresenter([this](const std::string& title, const std::string& message) {
            alerts.push_back({title, message, std::this_thread::get_id()});
        });
    }
    // The presenter captures the fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { setAlertPresenter(nullptr); }
    struct Alert {
        std::string title;
        std::string message;
        std::thread::id thread;
    };
    std::vector<Alert> alerts;
    std::thread::id mainThread;
};

TEST_F(ErrorTest, PosixErrorsCarryDomainCodeAndATextNamingTheFile) {
    auto e = makePosixError(EEXIST, "/var/mobile/Documents/report.pdf");
    EXPECT_EQ(objc::send(e, "domain").str(), NSPOSIXErrorDomain);
    // EEXIST is 17 on Linux and macOS.
    EXPECT_EQ(objc::send(e, "code").toInt(), 17);
    std::string text = objc::send(e, "localizedDescription").str();
    EXPECT_NE(text.find("report.pdf"), std::string::npos) << text;
    EXPECT_NE(text.find("File exists"), std::string::npos) << text;
    EXPECT_EQ(e->userInfo()->objectForKey(NSFilePathErrorKey).str(), "/var/mobile/Documents/report.pdf");
}

TEST_F(ErrorTest, ErrorsMadeThroughTheRuntimeDescribeThemselves) {
    auto info = NSDictionary::create({{NSLocalizedDescriptionKey, objc::Value("The server went away.")}});
    objc::Value e = objc::sendClass("NSError", "errorWithDomain:code:userInfo:", NSURLErrorDomain, -1005, info);
    EXPECT_EQ(objc::send(e, "localizedDescription").str(), "The server went away.");
    objc::Value bare = objc::sendClass("NSError", "errorWithDomain:code:userInfo:", "BLTest", 7, objc::Value());
    // Created with nil user info, yet asking for it gives an object, so callers need no nil check.
    EXPECT_FALSE(objc::send(bare, "userInfo").isNil());
    // With no description supplied, the text is made from the domain and the code.
    EXPECT_NE(objc::send(bare, "localizedDescription").str().find("BLTest error 7"), std::string::npos);
}

TEST_F(ErrorTest, ShowAlertOnTheMainThreadPresentsAtOnce) {
    objc::send(makePosixError(ENOENT, "/x/missing.txt"), "showAlert");
    // The run loop has not been run since the call, so the alert must have been shown directly.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].thread, mainThread);
    EXPECT_NE(alerts[0].title.find("missing.txt"), std::string::npos);
}

TEST_F(ErrorTest, ShowAlertFromABackgroundThreadArrivesOnTheMainThread) {
    std::thread worker([] { objc::send(makePosixError(EACCES, "/x/locked"), "showAlert"); });
    // Joining first makes sure the alert request has been made, so the empty list below means it
    // is waiting and not merely late.
    worker.join();
    EXPECT_TRUE(alerts.empty());  // not shown from the worker
    // Running the main loop carries out the queued alert on this thread.
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].thread, mainThread);
    EXPECT_NE(alerts[0].title.find("Permission denied"), std::string::npos) << alerts[0].title;
}

}  // namespace

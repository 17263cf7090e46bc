#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/download_registry.h"
#include "cloud/token_refresh.h"
#include "foundation/run_loop.h"

namespace {

#ifndef NDEBUG
// The cloud's downloads and token refreshes live on the main thread: a
// background call ends the process naming the operation, as the run loop's
// and the toolkit's own checks do; the same call on the main thread is fine.
TEST(CloudMainThreadDeathTest, BackgroundCallsFailNamingTheOperation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        std::function<void()> call;
    } ops[] = {
        {"registeredDownload", [] { (void)bl::registeredDownload("/var/mobile/x"); }},
        {"runningDownloads", [] { (void)bl::runningDownloads(); }},
        {"stopDownloadsBelow", [] { (void)bl::stopDownloadsBelow("/var/mobile"); }},
        {"endedTokenRefreshes", [] { (void)bl::endedTokenRefreshes(); }},
        {"isRefreshingTokens", [] { (void)bl::isRefreshingTokens(nullptr); }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        // Out here, so that a call that died on the main thread too could
        // not pass for the check below.
        foundation::RunLoop::main().adoptCurrentThread();
        op.call();
        EXPECT_DEATH(
            {
                foundation::RunLoop::main().adoptCurrentThread();
                op.call();  // fine here, on the main thread
                std::thread t(op.call);
                t.join();
            },
            std::string(op.name) + " called off the main thread");
    }
}
#endif

}  // namespace

// A presentation asked for while another animates is refused without a
// word, so that a caller retrying on a timer (as Brimlet's presenter does
// every 0.1 s) fills no log; it takes as soon as the animation ends.
#include <functional>

#include "ui_fixture.h"

namespace uitest {
namespace {

constexpr const char* kBusyLine = "cannot present";

// Tries the presentation every 0.1 s until it takes; answers the tries.
int presentRetrying(UIViewController* presenter, const Ref<UIViewController>& vc) {
    int tries = 0;
    std::function<void()> attempt = [&] {
        ++tries;
        presenter->presentViewControllerAnimatedCompletion(vc, true);
        if (!vc->presentingViewController() && tries < 100) foundation::RunLoop::main().post(attempt, 0.1);
    };
    attempt();
    foundation::RunLoop::main().runUntilIdle();
    return tries;
}

// The browser that an activity shows once the activity sheet has gone.
TEST_F(UIFixture, APresentationWaitingForADismissalIsRefusedQuietlyAndTakesWhenItEnds) {
    auto root = objc::make<LogController>("root", nullptr);
    auto nav = UINavigationController::create(root);
    show(nav);
    auto sheet = objc::make<LogController>("sheet", nullptr);
    auto browser = objc::make<LogController>("browser", nullptr);
    root->presentViewControllerAnimatedCompletion(sheet, false);
    root->dismissViewControllerAnimatedCompletion(true);
    ASSERT_TRUE(nav->isTransitioning());

    testing::internal::CaptureStderr();
    const int tries = presentRetrying(root.get(), browser);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(browser->presentingViewController(), nav.get());
    // Refused during the 0.4 s of the animation, taken at the retry after it.
    EXPECT_GE(tries, 4);
    EXPECT_LE(tries, 6);
    EXPECT_EQ(err.find(kBusyLine), std::string::npos) << err;
}

TEST_F(UIFixture, PresentingOverAShownControllerStillSaysWhy) {
    auto root = objc::make<LogController>("root", nullptr);
    auto nav = UINavigationController::create(root);
    show(nav);
    auto sheet = objc::make<LogController>("sheet", nullptr);
    auto browser = objc::make<LogController>("browser", nullptr);
    root->presentViewControllerAnimatedCompletion(sheet, true);
    ASSERT_TRUE(nav->isTransitioning());

    testing::internal::CaptureStderr();
    root->presentViewControllerAnimatedCompletion(browser, false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(browser->presentingViewController(), nullptr);
    EXPECT_EQ(err, "") << "while the sheet comes on screen";

    runLoop();
    testing::internal::CaptureStderr();
    root->presentViewControllerAnimatedCompletion(browser, false);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(browser->presentingViewController(), nullptr);
    EXPECT_NE(err.find(kBusyLine), std::string::npos) << "once the sheet is on screen: " << err;
    root->dismissViewControllerAnimatedCompletion(false);
}

}  // namespace
}  // namespace uitest

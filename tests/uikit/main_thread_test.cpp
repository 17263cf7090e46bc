/*
 * Checks that toolkit calls pass on the main thread and end the process when made on another one.
 * A table pairs each call with the name its failure message must carry, and the death test runs
 * each entry on a new thread in a child process. The second test makes view-tree calls directly.
 * Both adopt the current thread as the main one before creating a view, and the tests exist only
 * in builds without NDEBUG.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui_fixture.h"
#include "uikit/graphics/view_renderer.h"

namespace uitest {
namespace {

#ifndef NDEBUG
struct Operation {
    const char* name;  // as the assertion names it
    std::function<void(const Ref<UIView>& root, const Ref<UIView>& child)> call;
};

// Toolkit calls made from a background thread end the process naming the
// operation; on the main thread the same calls are fine.
class MainThreadDeathTest : public UIFixture {};

TEST_F(MainThreadDeathTest, BackgroundToolkitCallsFailNamingTheOperation) {
    // This style starts the test binary afresh for the child instead of carrying on from a fork,
    // which suits a statement that itself starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Operation> ops = {
        {"addSubview:", [](auto& root, auto& child) { root->addSubview(child); }},
        {"removeFromSuperview", [](auto&, auto& child) { child->removeFromSuperview(); }},
        {"layoutIfNeeded", [](auto& root, auto&) { root->layoutIfNeeded(); }},
        {"makeKeyAndVisible", [](auto&, auto&) { UIWindow::create(Screen::bounds())->makeKeyAndVisible(); }},
        {"UIAlertView show", [](auto&, auto&) { UIAlertView::create("T", "M", Value(), "OK")->show(); }},
        {"drawing a view", [](auto& root, auto&) { renderViewTreeToImage(root.get(), 1); }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        // The child's error output is matched as a regular expression, for example "drawing a view
        // called off the main thread", so an operation name with special characters would need
        // escaping.
        EXPECT_DEATH(
            {
                foundation::RunLoop::main().adoptCurrentThread();
                auto root = UIView::create(CGRectMake(0, 0, 100, 100));
                auto child = UIView::create(CGRectMake(0, 0, 10, 10));
                root->addSubview(child);  // fine here, on the main thread
                std::thread t([&] { op.call(root, child); });
                t.join();
            },
            std::string(op.name) + " called off the main thread");
    }
}

using MainThreadTest = UIFixture;

TEST_F(MainThreadTest, MainThreadCallsPass) {
    foundation::RunLoop::main().adoptCurrentThread();
    auto root = UIView::create(CGRectMake(0, 0, 100, 100));
    auto child = UIView::create(CGRectMake(0, 0, 10, 10));
    root->addSubview(child);
    root->layoutIfNeeded();
    EXPECT_EQ(child->superview(), root.get());
    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
}
#endif

}  // namespace
}  // namespace uitest

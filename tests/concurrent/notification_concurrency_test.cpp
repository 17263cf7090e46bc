/*
 * Stresses the default notification centre with two threads that post while two others keep
 * changing its observer list, one by adding and removing a block, the other by letting observers
 * die. A steady observer counts deliveries, which must match the posts exactly. The posters finish
 * first, and only then does a shared flag stop the other two.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/notification_center.h"

using namespace foundation;

namespace {

// Posting from several threads while others register, remove and drop
// observers: every delivery reaches a live registration and the centre's
// list stays whole.
TEST(ConcurrentNotifications, PostsRacingRegistrationsAndDyingObservers) {
    auto* center = NSNotificationCenter::defaultCenter();
    std::atomic<long> delivered{0};
    std::atomic<bool> stop{false};
    // Registered before any thread starts and removed after all have ended, so it must see each
    // post exactly once.
    auto steady = center->addObserverForName("C.Tick", nullptr, [&](NSNotification*) { ++delivered; });

    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1500; ++i) center->postNotificationNameObject("C.Tick", nullptr);
        });
    threads.emplace_back([&] {
        while (!stop) {
            auto token = center->addObserverForName("C.Tick", nullptr, [](NSNotification*) {});
            center->removeObserver(token.get());
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            // Observers that die without unregistering.
            auto sender = objc::make<objc::NSObject>();
            auto observer = objc::make<objc::NSObject>();
            center->addObserverSelectorNameObject(observer.get(), objc::sel_registerName("description"), "C.Tick",
                                                  sender.get());
        }
    });
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    threads[3].join();

    // Two posters of 1500 posts give 3000. The count is complete once the posters are joined, so
    // delivery has to happen within the post itself.
    EXPECT_EQ(delivered.load(), 2L * 1500);
    center->removeObserver(steady.get());
    // One more post after the removal must leave the count at 3000.
    center->postNotificationNameObject("C.Tick", nullptr);
    EXPECT_EQ(delivered.load(), 2L * 1500);
}

}  // namespace

/*
 * Checks the runtime under load from several threads, then the path of a task from the global
 * queue to the main loop. The first test shares one array between four threads while each also
 * makes and drops its own object; the second counts blocks that hop back to the test's thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/collections.h"
#include "foundation/run_loop.h"
#include "objc/runtime.h"

using namespace objc;

namespace {

// Message sends, weak references and associated values from several threads
// at once: the runtime's tables and counts must hold.
TEST(ConcurrentRuntime, SendsAndWeakReferencesFromManyThreads) {
    auto shared = foundation::NSArray::create();
    for (int i = 0; i < 16; ++i) shared->addObject(Value(i));
    std::vector<std::thread> threads;
    std::atomic<long> sum{0};
    // Only the address of this variable serves as the key, so all threads overwrite the same
    // association.
    static const char key = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                sum += send(shared, "count").toInt();
                auto local = foundation::NSData::create("x");
                WeakRef<foundation::NSData> weak(local.get());
                objc_setAssociatedObject(shared.get(), &key, Value(t), AssociationPolicy::Retain);
                EXPECT_TRUE(weak.lock());
                // Drops the only strong reference, after which the weak one must give nothing.
                local.reset();
                EXPECT_FALSE(weak.lock());
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(sum.load(), 4L * 2000 * 16);
    // Any of the values 0 to 3 may have been written last, so only its kind is checked.
    EXPECT_TRUE(objc_getAssociatedObject(shared.get(), &key).isInteger());
}

TEST(ConcurrentRuntime, GlobalQueueTasksPostToTheMainLoop) {
    auto& loop = foundation::RunLoop::main();
    loop.setClock(foundation::RunLoop::ClockKind::Virtual);
    // Main-queue blocks then run on this thread inside runUntilIdle, which is why onMain needs no
    // atomic.
    loop.adoptCurrentThread();
    int onMain = 0;
    for (int i = 0; i < 32; ++i)
        foundation::dispatchGlobalAsync([&] { foundation::dispatchMainAsync([&] { ++onMain; }); });
    EXPECT_TRUE(loop.runUntilIdle());
    EXPECT_EQ(onMain, 32);
}

}  // namespace

// Loading an image and hooking methods while other threads send messages:
// run under ThreadSanitizer, a read of the loading image outside its lock or
// a replacement seen before its saved original is a reported race.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "objc/runtime.h"
#include "substrate/substrate.h"

using namespace objc;

namespace {

// Sizes the classes, instances and saved slots alike, and is also the count at which the sender
// thread stops, so the four must stay equal.
constexpr int kClasses = 64;

// Builds and registers a class whose "answer" returns the given number. The number is captured by
// value because the method outlives this call. A failed allocation comes back as null, so callers
// assert before using the class.
Class* makeAnsweringClass(const std::string& name, long answer) {
    Class* cls = objc_allocateClassPair(objc_getClass("NSObject"), name, 0);
    if (!cls) return nullptr;
    class_addMethod(cls, sel_registerName("answer"), makeIMP([answer](Object*, SEL, Args) { return Value(answer); }),
                    "q@:");
    objc_registerClassPair(cls);
    return cls;
}

TEST(ConcurrentHooking, ClassesBuiltWhileAnImageIsLoadedAreJournalledUnderItsLock) {
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; !done.load(); ++i) setLoadingImage(i % 2 ? "LoadingTest.dylib" : "");
        setLoadingImage("");
    });
    for (int i = 0; i < 200; ++i) {
        Class* cls = objc_allocateClassPair(objc_getClass("NSObject"), "ImageLockTest" + std::to_string(i), 0);
        ASSERT_NE(cls, nullptr);
        EXPECT_TRUE(class_addIvar(cls, "field", sizeof(void*), 3, "@"));
        EXPECT_TRUE(
            class_addMethod(cls, sel_registerName("ping"), makeIMP([](Object*, SEL, Args) { return Value(); }), "v@:"));
        objc_registerClassPair(cls);
        IMP saved;
        MSHookMessageEx(cls, sel_registerName("ping"), makeIMP([](Object*, SEL, Args) { return Value(1); }), &saved);
        EXPECT_NE(saved, nullptr);
    }
    done = true;
    loader.join();
    for (const JournalEntry& e : journal()) {
        if (e.className.rfind("ImageLockTest", 0) == 0) {
            EXPECT_EQ(e.image, "LoadingTest.dylib") << e.className;
        }
    }
}

// A replacement that calls through its saved original, sent from another
// thread while it is being installed, always finds the original there.
TEST(ConcurrentHooking, AReplacementNeverRunsBeforeItsSavedOriginalIsStored) {
    std::vector<Class*> classes;
    std::vector<Ref<Object>> instances;
    for (int i = 0; i < kClasses; ++i) {
        Class* cls = makeAnsweringClass("HookOrderTest" + std::to_string(i), 40);
        ASSERT_NE(cls, nullptr);
        classes.push_back(cls);
        instances.push_back(class_createInstance(cls));
    }
    // Sized once up front, because each replacement keeps a pointer to its element. Growing the
    // vector later could move the elements and leave those pointers dangling.
    std::vector<IMP> saved(kClasses);
    std::atomic<int> hooked{0};
    std::atomic<int> wrong{0};
    std::thread sender([&] {
        // Keeps sending to every instance until the last class is hooked, so each hook is
        // installed while messages are arriving.
        while (hooked.load() < kClasses)
            for (auto& obj : instances) {
                long v = send(obj, "answer").toInt();
                // Before the hook a send gives 40, after it 40 + 2 = 42. Anything else means the
                // replacement ran without a usable original.
                if (v != 40 && v != 42) ++wrong;
            }
    });
    for (int i = 0; i < kClasses; ++i) {
        const IMP* slot = &saved[static_cast<std::size_t>(i)];
        MSHookMessageEx(classes[static_cast<std::size_t>(i)], sel_registerName("answer"),
                        makeIMP([slot](Object* self, SEL cmd, Args args) {
                            // Reads the slot at call time, not when the block is made, since the
                            // original is stored there only during MSHookMessageEx.
                            return Value(callIMP(*slot, self, cmd, args).toInt() + 2);
                        }),
                        &saved[static_cast<std::size_t>(i)]);
        ++hooked;
    }
    sender.join();
    EXPECT_EQ(wrong.load(), 0);
    for (auto& obj : instances) EXPECT_EQ(send(obj, "answer").toInt(), 42);
}

}  // namespace

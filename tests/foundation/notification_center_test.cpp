/*
 * Exercises the notification center: which observers a post reaches, what happens when observers
 * or senders die, changes made during a delivery, block observers and the thread of delivery.
 * NoteObserver records each notification it gets, and the tests compare those records with what
 * was posted. All tests share the one default center, so they use their own notification names and
 * take their observers out again before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/notification_center.h"
#include "objc/class_builder.h"

using namespace foundation;
using objc::Object;
using objc::Ref;

namespace {

// An observer reached by selector, as a host or library object would be.
class NoteObserver : public objc::NSObject {
public:
    // Records first and calls onReceive last, so a hook already sees the current notification
    // counted in names. The test that adds an observer during delivery depends on this order.
    void received(NSNotification* n) {
        names.push_back(n ? n->name() : "<nil>");
        senders.push_back(n ? n->object() : nullptr);
        threads.push_back(std::this_thread::get_id());
        if (onReceive) onReceive(n);
    }
    std::vector<std::string> names;
    // Kept for comparing addresses only; nothing here keeps a sender alive.
    std::vector<Object*> senders;
    std::vector<std::thread::id> threads;
    std::function<void(NSNotification*)> onReceive;
};

// SetUp calls this before each test, but the static initialiser runs once per process, so the
// class is registered a single time.
void registerObserverClass() {
    static bool done = [] {
        objc::ClassBuilder<NoteObserver>("BLTestNoteObserver", "NSObject")
            .method<&NoteObserver::received>("noteReceived:");
        return true;
    }();
    (void)done;
}

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override { registerObserverClass(); }
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    // Must be the name given to the class builder above, since a selector registration reaches
    // received() only through it.
    objc::SEL sel = objc::sel_registerName("noteReceived:");
};

TEST_F(NotificationCenterTest, NameAndSenderFiltersSelectWhoIsCalled) {
    auto senderA = objc::make<objc::NSObject>();
    auto senderB = objc::make<objc::NSObject>();
    struct Case {
        const char* observedName;  // "" = any
        Object* observedSender;    // nullptr = any
        const char* postedName;
        Object* postedSender;
        bool delivered;
    };
    // A name and a sender given together must both match. A registration for any sender also gets
    // posts without one, while a registration for a certain sender does not.
    const Case cases[] = {
        {"T.Ping", nullptr, "T.Ping", senderA.get(), true},
        {"T.Ping", nullptr, "T.Ping", nullptr, true},
        {"T.Ping", nullptr, "T.Pong", senderA.get(), false},
        {"T.Ping", senderA.get(), "T.Ping", senderA.get(), true},
        {"T.Ping", senderA.get(), "T.Ping", senderB.get(), false},
        {"T.Ping", senderA.get(), "T.Ping", nullptr, false},
        {"", senderB.get(), "T.Anything", senderB.get(), true},
        {"", senderB.get(), "T.Anything", senderA.get(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.observedName) + " -> " + c.postedName);
        // A fresh observer for each row, so its count reflects this row's post alone.
        auto obs = objc::make<NoteObserver>();
        center->addObserverSelectorNameObject(obs.get(), sel, c.observedName, c.observedSender);
        center->postNotificationNameObject(c.postedName, c.postedSender);
        ASSERT_EQ(obs->names.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(obs->names[0], c.postedName);
            EXPECT_EQ(obs->senders[0], c.postedSender);
        }
        center->removeObserver(obs.get());
    }
}

TEST_F(NotificationCenterTest, MessagesThroughTheRuntimeRegisterAndPost) {
    auto obs = objc::make<NoteObserver>();
    auto sender = objc::make<objc::NSObject>();
    Ref<Object> c(static_cast<Object*>(objc::sendClass("NSNotificationCenter", "defaultCenter").object()));
    // The message must return the very same center, or the posts below would be checked against
    // another one's registrations.
    ASSERT_EQ(c.get(), center);
    objc::send(c, "addObserver:selector:name:object:", obs, sel, "T.Runtime", sender);
    objc::send(c, "postNotificationName:object:", "T.Runtime", sender);
    // Registered for a certain sender, the observer must not get this post without one, so the
    // count stays at 1.
    objc::send(c, "postNotificationName:object:", "T.Runtime", objc::Value());
    ASSERT_EQ(obs->names.size(), 1u);
    objc::send(c, "removeObserver:", obs);
    objc::send(c, "postNotificationName:object:", "T.Runtime", sender);
    EXPECT_EQ(obs->names.size(), 1u);
}

TEST_F(NotificationCenterTest, ObserverThatDiesIsDroppedAndNeverCalled) {
    // The center is shared, so the counts are taken relative to what is already registered.
    std::size_t before = center->observationCount();
    {
        auto obs = objc::make<NoteObserver>();
        center->addObserverSelectorNameObject(obs.get(), sel, "T.Dies", nullptr);
        EXPECT_EQ(center->observationCount(), before + 1);
    }  // the observer goes away without unregistering
    auto survivor = objc::make<NoteObserver>();
    center->addObserverSelectorNameObject(survivor.get(), sel, "T.Dies", nullptr);
    center->postNotificationNameObject("T.Dies", nullptr);
    EXPECT_EQ(survivor->names.size(), 1u);
    // The dead observer is no longer counted. This is checked only after another registration and
    // a post, so the center may drop it at either moment.
    EXPECT_EQ(center->observationCount(), before + 1);
    center->removeObserver(survivor.get());
    EXPECT_EQ(center->observationCount(), before);
}

TEST_F(NotificationCenterTest, SenderThatDiesNoLongerMatches) {
    auto obs = objc::make<NoteObserver>();
    auto sender = objc::make<objc::NSObject>();
    center->addObserverSelectorNameObject(obs.get(), sel, "T.Sender", sender.get());
    sender.reset();
    // Whatever object is posted now, possibly one at the same address, the
    // registration for the dead sender must not fire.
    for (int i = 0; i < 8; ++i) {
        // Each object is released at the end of its round, which gives the allocator several
        // chances to hand out the dead sender's address again.
        auto other = objc::make<objc::NSObject>();
        center->postNotificationNameObject("T.Sender", other.get());
    }
    // The registration must not widen either: if a vanished sender were read as nullptr, which
    // stands for any sender, all eight posts would arrive.
    EXPECT_TRUE(obs->names.empty());
    center->removeObserver(obs.get());
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    auto first = objc::make<NoteObserver>();
    auto second = objc::make<NoteObserver>();
    first->onReceive = [&](NSNotification*) { center->removeObserver(second.get()); };
    // The order of registration matters: first has to be called before second for its hook to
    // remove second in time.
    center->addObserverSelectorNameObject(first.get(), sel, "T.Remove", nullptr);
    center->addObserverSelectorNameObject(second.get(), sel, "T.Remove", nullptr);
    center->postNotificationNameObject("T.Remove", nullptr);
    EXPECT_EQ(first->names.size(), 1u);
    EXPECT_TRUE(second->names.empty());
    center->removeObserver(first.get());
}

TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryWaitsForTheNextPost) {
    auto late = objc::make<NoteObserver>();
    auto first = objc::make<NoteObserver>();
    first->onReceive = [&](NSNotification*) {
        // The size is 1 only during the first delivery, so late is registered once and not again
        // on the second post.
        if (first->names.size() == 1) center->addObserverSelectorNameObject(late.get(), sel, "T.Add", nullptr);
    };
    center->addObserverSelectorNameObject(first.get(), sel, "T.Add", nullptr);
    center->postNotificationNameObject("T.Add", nullptr);
    // The post under way must keep to the observers it started with, although late was registered
    // before it ended.
    EXPECT_TRUE(late->names.empty());
    center->postNotificationNameObject("T.Add", nullptr);
    EXPECT_EQ(late->names.size(), 1u);
    center->removeObserver(first.get());
    center->removeObserver(late.get());
}

TEST_F(NotificationCenterTest, BlockObserversRunUntilTheirTokenIsRemovedAndSeeUserInfo) {
    std::vector<std::string> seen;
    // The token stands for the registration and is what removeObserver takes. The block refers to
    // seen on this stack, so it must be removed before the test returns, as the center lives on.
    auto token = center->addObserverForName("T.Block", nullptr, [&](NSNotification* n) {
        auto info = n->userInfo();
        seen.push_back(info ? info->objectForKey("k").str() : "<none>");
    });
    ASSERT_TRUE(token);
    center->postNotificationNameObjectUserInfo("T.Block", nullptr, NSDictionary::create({{"k", objc::Value("v1")}}));
    center->postNotificationNameObject("T.Block", nullptr);
    center->removeObserver(token.get());
    center->postNotificationNameObject("T.Block", nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"v1", "<none>"}));
}

TEST_F(NotificationCenterTest, DeliveryHappensOnThePostingThread) {
    auto obs = objc::make<NoteObserver>();
    center->addObserverSelectorNameObject(obs.get(), sel, "T.Thread", nullptr);
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center->postNotificationNameObject("T.Thread", nullptr);
    });
    // After the join, poster and the observer's records can be read without a lock. The
    // notification must have arrived by then, since nothing else here would deliver it later.
    t.join();
    ASSERT_EQ(obs->threads.size(), 1u);
    EXPECT_EQ(obs->threads[0], poster);
    EXPECT_NE(obs->threads[0], std::this_thread::get_id());
    center->removeObserver(obs.get());
}

}  // namespace

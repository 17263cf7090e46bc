#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "objc/class_builder.h"
#include "objc/format.h"
#include "objc/nsobject.h"
#include "substrate/substrate.h"

using namespace objc;

namespace {

// Its members give the binder different shapes to adapt: a setter with no result, a const getter,
// a mix of string and number arguments, and a static function.
class Counter : public NSObject {
public:
    long value = 0;
    std::string label;
    void add(long n) { value += n; }
    long get() const { return value; }
    std::string greet(const std::string& who, long times) { return who + ":" + std::to_string(times); }
    static long twice(long n) { return n * 2; }
};

// Passes a struct by value both ways, which shows that a whole rectangle survives the trip through
// the untyped message arguments.
class Shape : public NSObject {
public:
    CGRect frame;
    void setFrame(CGRect r) { frame = r; }
    CGRect getFrame() const { return frame; }
};

void registerTestClasses() {
    // The initialiser of a local static runs once, so SetUp can call this before every test
    // without binding the same class names twice.
    static bool done = [] {
        // Each colon in a selector stands for one argument: "greet:times:" carries who and times,
        // "value" carries none. The ivar entry ties the name "_label" to the C++ member itself, so
        // access by name and direct access see the same string.
        ClassBuilder<Counter>("TestCounter", "NSObject")
            .method<&Counter::add>("add:")
            .method<&Counter::get>("value")
            .method<&Counter::greet>("greet:times:")
            .classMethod<&Counter::twice>("twice:")
            .ivar<&Counter::label>("_label", "@");
        ClassBuilder<Shape>("TestShape", "NSObject")
            .method<&Shape::setFrame>("setFrame:")
            .method<&Shape::getFrame>("frame");
        return true;
    }();
    (void)done;
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestClasses(); }
};

TEST_F(RuntimeTest, DispatchReachesBoundMembersWithTypedArguments) {
    auto c = make<Counter>();
    // An int and a long both have to arrive as the long that add takes; 5 + 7 gives the 12 read
    // back below.
    send(c, "add:", 5);
    send(c, "add:", 7L);
    EXPECT_EQ(send(c, "value").toInt(), 12);
    EXPECT_EQ(send(c, "greet:times:", "ann", 3).str(), "ann:3");
    EXPECT_EQ(sendClass("TestCounter", "twice:", 21).toInt(), 42);
    auto s = make<Shape>();
    send(s, "setFrame:", CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(send(s, "frame").rect(), CGRectMake(1, 2, 3, 4));
}

TEST_F(RuntimeTest, NilReceiverAndUnknownSelectorAnswerNil) {
    EXPECT_TRUE(send(static_cast<Object*>(nullptr), "value").isNil());
    auto c = make<Counter>();
    EXPECT_TRUE(send(c, "noSuchSelector:", 1).isNil());
    EXPECT_FALSE(respondsTo(Value(c), "noSuchSelector:"));
    EXPECT_TRUE(respondsTo(Value(c), "value"));
    EXPECT_TRUE(send(c, "respondsToSelector:", sel_registerName("add:")).toBool());
}

TEST_F(RuntimeTest, SelectorsAreInterned) {
    // The second name is put together at run time, so equality here shows that selectors are
    // matched by their text and not by the address of a literal.
    EXPECT_EQ(sel_registerName("a:b:"), sel_registerName(std::string("a:") + "b:"));
    EXPECT_NE(sel_registerName("a:b:"), sel_registerName("a:c:"));
    EXPECT_STREQ(sel_getName(sel_registerName("viewDidAppear:")), "viewDidAppear:");
}

TEST_F(RuntimeTest, AddMethodOnlyAddsWhatTheClassLacks) {
    Class* cls = objc_getClass("TestCounter");
    ASSERT_NE(cls, nullptr);
    SEL reset = sel_registerName("resetForAddTest");
    // An implementation receives a plain Object, hence the cast. It writes -1 so that its effect
    // differs from both the initial 0 and the 9 set below.
    auto imp = makeIMP([](Object* self, SEL, Args) {
        dynamic_cast<Counter*>(self)->value = -1;
        return Value();
    });
    EXPECT_TRUE(class_addMethod(cls, reset, imp, "v@:"));
    // The selector is taken now, so the empty implementation must be refused and the first one
    // kept. Had it replaced the first, value would still be 9 at the end.
    EXPECT_FALSE(class_addMethod(cls, reset, makeIMP([](Object*, SEL, Args) { return Value(); }), "v@:"));
    EXPECT_FALSE(class_addMethod(nullptr, sel_registerName("x"), imp, "v@:"));
    auto c = make<Counter>();
    c->value = 9;
    send(c, "resetForAddTest");
    EXPECT_EQ(c->value, -1);
}

TEST_F(RuntimeTest, HookReplacesAndHandsBackThePreviousImplementation) {
    Class* cls = objc_getClass("TestCounter");
    static IMP previous;  // hooks are process-wide, so is their slot
    MSHookMessageEx(cls, sel_registerName("add:"), makeIMP([](Object* self, SEL cmd, Args args) {
                        const Value doubled[] = {Value(args[0].toInt() * 2)};
                        return callIMP(previous, self, cmd, doubled);
                    }),
                    &previous);
    ASSERT_TRUE(previous);
    auto c = make<Counter>();
    send(c, "add:", 4);
    EXPECT_EQ(c->value, 8);

    IMP untouched;
    MSHookMessageEx(nullptr, sel_registerName("add:"), makeIMP([](Object*, SEL, Args) { return Value(); }), &untouched);
    MSHookMessageEx(cls, sel_registerName("lacksThis:"), makeIMP([](Object*, SEL, Args) { return Value(); }),
                    &untouched);
    EXPECT_FALSE(untouched);
    EXPECT_FALSE(class_respondsToSelector(cls, sel_registerName("lacksThis:")));
}

TEST_F(RuntimeTest, HookOfAnInheritedMethodOverridesOnlyTheSubclass) {
    auto* sub = objc_allocateClassPair(objc_getClass("TestShape"), "TestSubShape", 0);
    objc_registerClassPair(sub);
    static IMP previous;
    MSHookMessageEx(sub, sel_registerName("frame"), makeIMP([](Object* self, SEL cmd, Args args) {
                        CGRect r = callIMP(previous, self, cmd, args).rect();
                        r.origin.x += 100;
                        return Value(r);
                    }),
                    &previous);
    ASSERT_TRUE(previous);
    auto plain = make<Shape>();
    auto derived = class_createInstance(sub);
    send(plain, "setFrame:", CGRectMake(1, 1, 1, 1));
    send(derived, "setFrame:", CGRectMake(1, 1, 1, 1));
    EXPECT_EQ(send(plain, "frame").rect().origin.x, 1);
    EXPECT_EQ(send(derived, "frame").rect().origin.x, 101);
}

TEST_F(RuntimeTest, IvarsByNameForMembersAndRunTimeStorage) {
    auto c = make<Counter>();
    Ivar label = class_getInstanceVariable(objc_getClass("TestCounter"), "_label");
    ASSERT_NE(label, nullptr);
    object_setIvar(c.get(), label, "hello");
    EXPECT_EQ(c->label, "hello");
    EXPECT_EQ(object_getIvar(c.get(), label).str(), "hello");

    Class* pair = objc_allocateClassPair(objc_getClass("TestCounter"), "TestCounterWithStore", 0);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(objc_getClass("TestCounterWithStore"), nullptr) << "not visible before registration";
    // Alignment is given as a power of two: 3 means 1 << 3 = 8 bytes for a 64-bit pointer, 2 means
    // 4 bytes for a 32-bit one.
    EXPECT_TRUE(class_addIvar(pair, "DIC", sizeof(void*), sizeof(void*) == 8 ? 3 : 2, "@"));
    EXPECT_FALSE(class_addIvar(pair, "DIC", sizeof(void*), 3, "@"));
    objc_registerClassPair(pair);
    EXPECT_FALSE(class_addIvar(pair, "late", 8, 3, "@")) << "no ivars after registration";
    EXPECT_EQ(objc_getClass("TestCounterWithStore"), pair);
    Ivar dic = class_getInstanceVariable(pair, "DIC");
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic->size, sizeof(void*));
    EXPECT_EQ(std::size_t{1} << dic->alignment, sizeof(void*));
    EXPECT_EQ(dic->types, "@");

    auto inst = class_createInstance(pair);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->isa(), pair);
    auto other = make<Counter>();
    object_setIvar(inst.get(), dic, Value(other));
    EXPECT_EQ(object_getIvar(inst.get(), dic).object(), other.get());
    send(inst, "add:", 3);  // inherited behaviour works on the run-time subclass
    // At least 3 and not exactly 3, because the hook on add: may already be installed in this
    // process, which makes it 6.
    EXPECT_GE(dynamic_cast<Counter*>(inst.get())->value, 3);
}

TEST_F(RuntimeTest, WeakReferencesZeroWhenTheObjectDies) {
    WeakRef<Counter> weak;
    {
        auto c = make<Counter>();
        weak = c.get();
        // The strong reference from lock is a temporary that ends with this statement, so c is
        // again the only owner when the block closes.
        EXPECT_EQ(weak.lock().get(), c.get());
    }
    EXPECT_FALSE(weak.lock());
}

TEST_F(RuntimeTest, WeakReferencesSurviveConcurrentRelease) {
    for (int round = 0; round < 200; ++round) {
        auto c = make<Counter>();
        WeakRef<Counter> weak(c.get());
        std::atomic<bool> go{false};
        std::thread t([&] {
            while (!go) {
            }
            for (int i = 0; i < 50; ++i)
                if (auto s = weak.lock()) s->get();
        });
        go = true;
        c.reset();
        t.join();
        EXPECT_FALSE(weak.lock());
    }
}

TEST_F(RuntimeTest, AssociatedValuesWithAssignPolicyDoNotOwn) {
    // The address of this variable is the key; its value plays no part.
    static const char key = 0;
    auto c = make<Counter>();
    objc_setAssociatedObject(c.get(), &key, Value(true), AssociationPolicy::Assign);
    EXPECT_TRUE(objc_getAssociatedObject(c.get(), &key).toBool());
    {
        auto held = make<Counter>();
        objc_setAssociatedObject(c.get(), &key, Value(held), AssociationPolicy::Assign);
        EXPECT_EQ(held->retainCount(), 1) << "assign policy keeps no reference";
        EXPECT_EQ(objc_getAssociatedObject(c.get(), &key).object(), held.get());
    }
    // The held counter is gone by now, and the association must read as nil instead of pointing at
    // the dead object.
    EXPECT_TRUE(objc_getAssociatedObject(c.get(), &key).isNil());
}

TEST_F(RuntimeTest, ClassObjectsAreTargetsAndAnswerClassMethods) {
    Class* cls = objc_getClass("TestCounter");
    // A class is itself an object, so it can be a message target; lookup then goes to its class
    // methods, which is why "twice:" is found and "add:" is not.
    Value target(static_cast<Object*>(cls));
    EXPECT_TRUE(respondsTo(target, "twice:"));
    EXPECT_FALSE(respondsTo(target, "add:"));
    auto inst = send(target, "alloc");
    ASSERT_TRUE(inst.as<Counter>());
    EXPECT_EQ(send(send(inst, "init"), "class").object(), cls);
    EXPECT_EQ(send(target, "class").object(), cls);
}

TEST_F(RuntimeTest, FormatsLikeThePlatform) {
    struct Case {
        const char* fmt;
        std::vector<Value> args;
        const char* out;
    };
    const Case cases[] = {
        {"(%@)", {Value(3)}, "(3)"},
        {"%@%ld.%@", {Value("image"), Value(1), Value("JPG")}, "image1.JPG"},
        {"%ld_%@", {Value(2), Value()}, "2_(null)"},
        {"/x?hash=%@", {Value(""), Value("ignored")}, "/x?hash="},
        {"a%%28%s", {Value("id")}, "a%28id"},
        {"_%lu", {Value(18446744073709551615ULL)}, "_18446744073709551615"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringWithFormat(c.fmt, c.args), c.out) << c.fmt;
}

}  // namespace

namespace {

class SelfMessaging : public objc::NSObject {
public:
    SelfMessaging() { objc::send(this, "description"); }            // temporary references while being built
    ~SelfMessaging() override { objc::send(this, "description"); }  // and while going away
};

TEST(RuntimeOwnership, MessagesDuringConstructionAndDestructionAreSafe) {
    objc::WeakRef<SelfMessaging> weak;
    {
        auto obj = objc::make<SelfMessaging>();
        EXPECT_EQ(obj->retainCount(), 1);
        weak = obj.get();
    }
    EXPECT_FALSE(weak.lock());
}

}  // namespace

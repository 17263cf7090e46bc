#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "objc/class_builder.h"
#include "objc/nsobject.h"

using namespace objc;

namespace {

class Arity : public NSObject {
public:
    long last = 0;
    void none() {}
    void one(long a) { last = a; }
    long two(long a, long b) const { return a + b; }
    static long three(long a, long b, long c) { return a + b + c; }
};

struct Binding {
    const char* what;
    const char* sel;
    // The bound function is a template argument, which a table can't hold as data, so each row
    // wraps its call in a lambda.
    std::function<void(ClassBuilder<Arity>&, const char*)> bind;
    // True when the colons in sel equal the function's parameters: two: has one colon, but two
    // takes two arguments.
    bool matches;
};

const std::vector<Binding>& bindings() {
    static const std::vector<Binding> b = {
        {"none to a plain selector", "none", [](auto& c, auto s) { c.template method<&Arity::none>(s); }, true},
        {"one to one colon", "one:", [](auto& c, auto s) { c.template method<&Arity::one>(s); }, true},
        {"two to two parts", "two:with:", [](auto& c, auto s) { c.template method<&Arity::two>(s); }, true},
        {"class three", "three:b:c:", [](auto& c, auto s) { c.template classMethod<&Arity::three>(s); }, true},
        {"action taking no sender", "none:", [](auto& c, auto s) { c.template method<&Arity::none>(s); }, false},
        {"argument dropped", "one", [](auto& c, auto s) { c.template method<&Arity::one>(s); }, false},
        {"two to one colon", "two:", [](auto& c, auto s) { c.template method<&Arity::two>(s); }, false},
        {"class three to two", "three:b:", [](auto& c, auto s) { c.template classMethod<&Arity::three>(s); }, false},
    };
    return b;
}

TEST(ClassBuilderArity, MatchingBindingsRegisterAndDispatch) {
    ClassBuilder<Arity> builder("ArityMatching", "NSObject");
    for (const auto& b : bindings())
        if (b.matches) b.bind(builder, b.sel);
    auto obj = make<Arity>();
    send(obj, "one:", 7L);
    EXPECT_EQ(obj->last, 7);
    EXPECT_EQ(send(obj, "two:with:", 2L, 3L).toInt(), 5);
    EXPECT_EQ(sendClass("ArityMatching", "three:b:c:", 1L, 2L, 3L).toInt(), 6);
}

TEST(ClassBuilderArityDeathTest, MismatchEndsTheProcessNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& b : bindings()) {
        if (b.matches) continue;
        SCOPED_TRACE(b.what);
        // The message names the class, the selector and both counts.
        std::string pattern = std::string("ArityBad: [-+]") + b.sel +
                              " takes [0-9]+ arguments? but its bound function takes";
        EXPECT_DEATH(
            {
                ClassBuilder<Arity> builder("ArityBad", "NSObject");
                b.bind(builder, b.sel);
            },
            pattern);
    }
}

}  // namespace

#pragma once
// The value type that crosses the runtime: arguments and results of message
// sends, instance variables and associated values.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "objc/geometry.h"
#include "objc/object.h"

namespace objc {

struct Selector;
using SEL = const Selector*;

class Value {
public:
    using Storage = std::variant<std::monostate, Ref<Object>, bool, std::int64_t, std::uint64_t, double, CGPoint,
                                 CGSize, CGRect, std::string, SEL, Ref<Object>*>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(Object* o) {
        if (o) v_ = Ref<Object>(o);
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Value(const Ref<T>& r) {
        if (r) v_ = Ref<Object>(r.get());
    }
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(std::int64_t{i}) {}
    Value(unsigned i) : v_(std::uint64_t{i}) {}
    Value(unsigned long i) : v_(std::uint64_t{i}) {}
    Value(unsigned long long i) : v_(std::uint64_t{i}) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(double{d}) {}
    Value(CGPoint p) : v_(p) {}
    Value(CGSize s) : v_(s) {}
    Value(CGRect r) : v_(r) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) {
        if (s) v_ = std::string(s);
    }
    Value(SEL s) : v_(s) {}
    // An out-parameter slot, such as an error slot.
    Value(Ref<Object>* slot) {
        if (slot) v_ = slot;
    }

    bool isNil() const { return std::holds_alternative<std::monostate>(v_); }
    bool isObject() const { return std::holds_alternative<Ref<Object>>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const {
        return std::holds_alternative<std::int64_t>(v_) || std::holds_alternative<std::uint64_t>(v_);
    }
    bool isUnsigned() const { return std::holds_alternative<std::uint64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    // Booleans count as numbers here, though not as integers.
    bool isNumber() const { return isInteger() || isReal() || isBool(); }

    Object* object() const;
    template <class T>
    T* as() const {
        return dynamic_cast<T*>(object());
    }
    template <class T>
    Ref<T> ref() const {
        return Ref<T>(as<T>());
    }

    // Conversions in the manner of the platform: nil and missing values are
    // false, zero or empty.
    bool toBool() const;
    std::int64_t toInt() const;
    std::uint64_t toUInt() const;
    double toDouble() const;
    const std::string& str() const;  // the string, or an empty one
    CGPoint point() const;
    CGSize size() const;
    CGRect rect() const;
    SEL sel() const;
    Ref<Object>* slot() const;

    const Storage& storage() const { return v_; }
    friend bool operator==(const Value& a, const Value& b);

private:
    Storage v_;
};

}  // namespace objc

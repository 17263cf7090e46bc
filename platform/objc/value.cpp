/*
 * Reads a Value's variant back as the type the caller asks for and compares two Values. The number
 * readers convert between the numeric alternatives and bool, while the other getters need the
 * exact alternative. A mismatch does not throw: it gives zero, null or an empty result, so a
 * caller cannot tell it from a stored zero.
 */
#include "objc/value.h"

#include <cmath>

namespace objc {

Object* Value::object() const {
    if (auto* r = std::get_if<Ref<Object>>(&v_)) return r->get();
    return nullptr;
}

// Strings count as true when not empty, so "0" is true. Alternatives without a branch of their
// own, such as CGRect, are false.
bool Value::toBool() const {
    return std::visit(
        [](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return false;
            else if constexpr (std::is_same_v<T, Ref<Object>>) return static_cast<bool>(x);
            else if constexpr (std::is_same_v<T, bool>) return x;
            else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) return x != 0;
            else if constexpr (std::is_same_v<T, double>) return x != 0.0;
            else if constexpr (std::is_same_v<T, std::string>) return !x.empty();
            else if constexpr (std::is_same_v<T, SEL> || std::is_same_v<T, Ref<Object>*>) return x != nullptr;
            else return false;
        },
        v_);
}

// Doubles are cut towards zero (-2.7 gives -2), and NaN and infinities give 0. Strings are not
// parsed: "12" gives 0.
std::int64_t Value::toInt() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<std::int64_t>(*u);
    if (auto* d = std::get_if<double>(&v_)) return std::isfinite(*d) ? static_cast<std::int64_t>(*d) : 0;
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    return 0;
}

// A negative integer wraps, so -1 gives 18446744073709551615, but a negative double gives 0.
std::uint64_t Value::toUInt() const {
    if (auto* u = std::get_if<std::uint64_t>(&v_)) return *u;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<std::uint64_t>(*i);
    if (auto* d = std::get_if<double>(&v_)) return (std::isfinite(*d) && *d > 0) ? static_cast<std::uint64_t>(*d) : 0;
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    return 0;
}

double Value::toDouble() const {
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<double>(*u);
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    return 0.0;
}

const std::string& Value::str() const {
    // Static because the function returns a reference, which must stay valid when there is no
    // string to refer to.
    static const std::string empty;
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return empty;
}

CGPoint Value::point() const {
    if (auto* p = std::get_if<CGPoint>(&v_)) return *p;
    return {};
}
CGSize Value::size() const {
    if (auto* p = std::get_if<CGSize>(&v_)) return *p;
    return {};
}
CGRect Value::rect() const {
    if (auto* p = std::get_if<CGRect>(&v_)) return *p;
    return {};
}
SEL Value::sel() const {
    if (auto* p = std::get_if<SEL>(&v_)) return *p;
    return nullptr;
}
Ref<Object>* Value::slot() const {
    if (auto* p = std::get_if<Ref<Object>*>(&v_)) return *p;
    return nullptr;
}

bool operator==(const Value& a, const Value& b) {
    // Bools are kept out of the numeric comparison, so true does not equal the integer 1.
    if (a.isNumber() && b.isNumber() && !a.isBool() && !b.isBool()) {
        if (a.isReal() || b.isReal()) return a.toDouble() == b.toDouble();
        if (a.isUnsigned() != b.isUnsigned()) {
            const Value& s = a.isUnsigned() ? b : a;
            // Without this check -1 would equal 18446744073709551615, since both give the same
            // toUInt.
            if (s.toInt() < 0) return false;
        }
        return a.toUInt() == b.toUInt();
    }
    // The same alternative must be held on both sides. Objects are equal only when they are the
    // same object, as Ref compares pointers.
    return a.v_ == b.v_;
}

}  // namespace objc

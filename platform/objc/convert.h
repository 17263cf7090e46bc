#pragma once
// Conversions between C++ types and runtime values, used by typed bindings.
#include <string>
#include <type_traits>

#include "objc/runtime.h"

namespace objc {

template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {
    using element = T;
};

template <class T>
struct is_weak : std::false_type {};
template <class T>
struct is_weak<WeakRef<T>> : std::true_type {
    using element = T;
};

// T is the parameter type as declared, so `const std::string&` is reduced to std::string; the
// returned temporary lives until the bound call has finished.
template <class T>
std::remove_cvref_t<T> fromValue(const Value& v) {  // by value: a reference would dangle
    using D = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<D, Value>) {
        return v;
    } else if constexpr (std::is_same_v<D, bool>) {
        // Must come before the integer branches, because bool also counts as an unsigned integral
        // type and would be taken there.
        return v.toBool();
    } else if constexpr (std::is_enum_v<D>) {
        return static_cast<D>(v.toInt());
    } else if constexpr (std::is_integral_v<D> && std::is_unsigned_v<D>) {
        return static_cast<D>(v.toUInt());
    } else if constexpr (std::is_integral_v<D>) {
        return static_cast<D>(v.toInt());
    } else if constexpr (std::is_floating_point_v<D>) {
        return static_cast<D>(v.toDouble());
    } else if constexpr (std::is_same_v<D, std::string>) {
        return v.str();
    } else if constexpr (std::is_same_v<D, CGPoint>) {
        return v.point();
    } else if constexpr (std::is_same_v<D, CGSize>) {
        return v.size();
    } else if constexpr (std::is_same_v<D, CGRect>) {
        return v.rect();
    } else if constexpr (std::is_same_v<D, SEL>) {
        return v.sel();
    } else if constexpr (std::is_same_v<D, Ref<Object>*>) {
        return v.slot();
    } else if constexpr (is_ref<D>::value) {
        return v.template ref<typename is_ref<D>::element>();
    } else if constexpr (is_weak<D>::value) {
        return D(v.template as<typename is_weak<D>::element>());
    } else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Object, std::remove_pointer_t<D>>) {
        return v.template as<std::remove_cv_t<std::remove_pointer_t<D>>>();
    } else {
        // The condition depends on D, so it fails only when an unsupported type actually reaches
        // this branch.
        static_assert(sizeof(D) == 0, "no conversion from objc::Value");
    }
}

template <class T>
Value toValue(T&& t) {
    using D = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_enum_v<D>) {
        return Value(static_cast<long long>(t));
    } else if constexpr (is_weak<D>::value) {
        // Locking yields a strong reference, or an empty one if the object is already gone.
        return Value(t.lock());
    } else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Object, std::remove_pointer_t<D>>) {
        // Const is dropped and the pointer widened to Object*, so pointers to any runtime class
        // are passed on as one type.
        return Value(static_cast<Object*>(const_cast<std::remove_cv_t<std::remove_pointer_t<D>>*>(t)));
    } else {
        return Value(std::forward<T>(t));
    }
}

}  // namespace objc

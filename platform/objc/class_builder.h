#pragma once
// Registers a C++ class with the runtime and binds its member functions to
// selectors, so that message sends reach them:
//
//   objc::ClassBuilder<UIView>("UIView", "UIResponder")
//       .method<&UIView::setFrame>("setFrame:")
//       .ivar<&UIView::tag_>("_tag");
#include <string_view>
#include <tuple>
#include <utility>

#include "objc/convert.h"

namespace objc {

namespace detail {
template <class F>
struct fn_traits;
template <class R, class C, class... A>
struct fn_traits<R (C::*)(A...)> {
    using ret = R;
    using cls = C;
    using args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct fn_traits<R (C::*)(A...) const> {
    using ret = R;
    using cls = C;
    using args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct fn_traits<R (C::*)(A...) noexcept> {
    using ret = R;
    using cls = C;
    using args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct fn_traits<R (C::*)(A...) const noexcept> {
    using ret = R;
    using cls = C;
    using args = std::tuple<A...>;
};
template <class R, class... A>
struct fn_traits<R (*)(A...)> {
    using ret = R;
    using cls = void;
    using args = std::tuple<A...>;
};

// Ends the process, naming the class, the selector and both counts, when
// the selector's argument count (its colons) differs from `params`: a
// mismatch would otherwise pass nil or drop arguments at every send.
void checkArity(const Class* cls, std::string_view sel, std::size_t params);

template <class Tuple, class F, std::size_t... I>
decltype(auto) applyArgs(F&& f, Args args, std::index_sequence<I...>) {
    static const Value nil;
    return f(fromValue<std::tuple_element_t<I, Tuple>>(I < args.size() ? args[I] : nil)...);
}

template <class Tuple, class F>
Value invoke(F&& f, Args args) {
    constexpr std::size_t n = std::tuple_size_v<Tuple>;
    using R = decltype(applyArgs<Tuple>(f, args, std::make_index_sequence<n>{}));
    if constexpr (std::is_void_v<R>) {
        applyArgs<Tuple>(f, args, std::make_index_sequence<n>{});
        return Value();
    } else {
        return toValue(applyArgs<Tuple>(f, args, std::make_index_sequence<n>{}));
    }
}
}  // namespace detail

// Wraps a member function as an implementation for instances of T.
template <class T, auto M>
IMP bindMember() {
    using traits = detail::fn_traits<decltype(M)>;
    return makeIMP([](Object* self, SEL, Args args) -> Value {
        auto* obj = dynamic_cast<T*>(self);
        if (!obj) return Value();
        return detail::invoke<typename traits::args>(
            [obj](auto&&... a) -> decltype(auto) { return (obj->*M)(std::forward<decltype(a)>(a)...); }, args);
    });
}

// Wraps a free or static function as an implementation; the receiver is ignored.
template <auto F>
IMP bindFunction() {
    using traits = detail::fn_traits<decltype(F)>;
    return makeIMP([](Object*, SEL, Args args) -> Value {
        return detail::invoke<typename traits::args>(
            [](auto&&... a) -> decltype(auto) { return F(std::forward<decltype(a)>(a)...); }, args);
    });
}

template <class T>
class ClassBuilder {
public:
    // Registers (or finds) the class. A class whose C++ type is abstract or
    // not default-constructible gets no factory of its own and inherits one.
    ClassBuilder(std::string_view name, std::string_view superName) {
        Class::Factory factory;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            factory = [] { return Ref<Object>(adoptRef(new T())); };
        }
        cls_ = registerClass(name, superName, std::move(factory), &typeid(T));
        bindCppType(typeid(T), cls_, [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; });
    }

    template <auto M>
    ClassBuilder& method(std::string_view sel, std::string_view types = "") {
        detail::checkArity(cls_, sel, std::tuple_size_v<typename detail::fn_traits<decltype(M)>::args>);
        class_addMethod(cls_, sel_registerName(sel), bindMember<T, M>(), types);
        return *this;
    }
    ClassBuilder& method(std::string_view sel, IMPFunction f, std::string_view types = "") {
        class_addMethod(cls_, sel_registerName(sel), makeIMP(std::move(f)), types);
        return *this;
    }
    template <auto F>
    ClassBuilder& classMethod(std::string_view sel, std::string_view types = "") {
        detail::checkArity(cls_->metaclass(), sel, std::tuple_size_v<typename detail::fn_traits<decltype(F)>::args>);
        class_addMethod(cls_->metaclass(), sel_registerName(sel), bindFunction<F>(), types);
        return *this;
    }
    ClassBuilder& classMethod(std::string_view sel, IMPFunction f, std::string_view types = "") {
        class_addMethod(cls_->metaclass(), sel_registerName(sel), makeIMP(std::move(f)), types);
        return *this;
    }
    // A C++ member reachable as an instance variable by name.
    template <auto MP, class C = T>
    ClassBuilder& ivar(std::string_view name, std::string_view types = "@") {
        addIvarAccessor(
            cls_, name, types, sizeof(void*),
            [](Object* o) -> Value {
                auto* obj = dynamic_cast<C*>(o);
                return obj ? toValue(obj->*MP) : Value();
            },
            [](Object* o, const Value& v) {
                if (auto* obj = dynamic_cast<C*>(o)) {
                    using F = std::remove_reference_t<decltype(obj->*MP)>;
                    obj->*MP = fromValue<F>(v);
                }
            });
        return *this;
    }
    Class* cls() const { return cls_; }

private:
    Class* cls_;
};

}  // namespace objc

#pragma once
// printf-style formatting in the platform's manner: "%@" an object or value,
// "%s" a C text, "%d"/"%ld"/"%lu"/... integers, "%f" reals, "%%" a percent
// sign. Extra arguments are ignored; missing ones format as empty.
#include <string>
#include <string_view>

#include "objc/runtime.h"

namespace objc {

std::string stringWithFormat(std::string_view format, Args args);

template <class... A>
std::string format(std::string_view fmt, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
        return stringWithFormat(fmt, {});
    } else {
        const Value argv[] = {Value(std::forward<A>(args))...};
        return stringWithFormat(fmt, argv);
    }
}

// What "%@" prints for a value: strings as they are, numbers in decimal,
// objects by their description, nil as "(null)".
std::string describe(const Value& v);

}  // namespace objc

#pragma once
// Per-object storage that the runtime adds on demand: instance variables of
// classes built at run time, and associated values.
#include <map>
#include <mutex>

#include "objc/runtime.h"

namespace objc {

struct Association {
    Value strong;          // retained value, or a scalar
    WeakRef<Object> weak;  // assign policy for objects: seen as none once gone
    bool isWeak = false;
};

struct ObjectExtras {
    std::mutex mutex;
    std::map<Ivar, Value> ivars;
    std::map<const void*, Association> associations;
};

}  // namespace objc

#pragma once
// The root class.
#include "objc/runtime.h"

namespace objc {

class NSObject : public Object {
public:
    virtual std::string description() const;
};

// Registers NSObject and its methods; idempotent.
void registerRootClass();

}  // namespace objc

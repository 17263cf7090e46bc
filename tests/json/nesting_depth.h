#pragma once
// Depth of what a reader of hostile texts gave back.
#include "foundation/collections.h"

namespace hostile {

// How many containers deep a value goes along its first element or key.
// Walks without recursion: the values measured are as deep as readers allow.
inline int depthOf(objc::Value v) {
    for (int depth = 0;; ++depth) {
        if (auto* a = v.as<foundation::NSArray>()) {
            if (a->count() == 0) return depth + 1;
            v = a->objectAtIndex(0);
        } else if (auto* d = v.as<foundation::NSDictionary>()) {
            if (d->map().empty()) return depth + 1;
            v = d->map().begin()->second;
        } else {
            return depth;
        }
    }
}

}  // namespace hostile

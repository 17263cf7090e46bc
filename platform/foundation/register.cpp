#include "foundation/collections.h"

namespace foundation {

void registerClasses() {
    registerCollectionClasses();
}

}  // namespace foundation

#include "foundation/collections.h"
#include "foundation/services.h"

namespace foundation {

void registerClasses() {
    registerCollectionClasses();
    registerServiceClasses();
}

}  // namespace foundation

#include "foundation/collections.h"
#include "foundation/http/url_connection.h"

namespace foundation {

void registerClasses() {
    registerCollectionClasses();
    registerHTTPClasses();
}

}  // namespace foundation

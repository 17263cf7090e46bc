/*
 * Chains the registration of the collection, service and HTTP classes, in that order.
 */
#include "foundation/register.h"

#include "foundation/collections.h"
#include "foundation/http/url_connection.h"
#include "foundation/services.h"

namespace foundation {

void registerClasses() {
    registerCollectionClasses();
    registerServiceClasses();
    registerHTTPClasses();
}

}  // namespace foundation

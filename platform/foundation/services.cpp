/*
 * Groups the registration of the notification, URL, bundle, application proxy and error classes
 * into one call that runs them in sequence.
 */
#include "foundation/services.h"

#include "foundation/application_proxy.h"
#include "foundation/bundle.h"
#include "foundation/error.h"
#include "foundation/notification_center.h"
#include "foundation/url.h"

namespace foundation {

void registerServiceClasses() {
    registerNotificationClasses();
    registerURLClasses();
    registerBundleClasses();
    registerApplicationProxyClasses();
    registerErrorClasses();
}

}  // namespace foundation

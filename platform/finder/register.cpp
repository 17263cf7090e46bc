/*
 * Passes registration on to the file-access classes first, then the browser classes.
 */
#include "finder/register.h"

#include "finder/lf_client.h"
#include "finder/lf_finder_controller.h"

namespace finder {

void registerClasses() {
    registerFileAccessClasses();
    registerBrowserClasses();
}

}  // namespace finder

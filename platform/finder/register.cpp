#include "finder/lf_client.h"

namespace finder {

void registerClasses() {
    registerFileAccessClasses();
}

}  // namespace finder

/*
 * Holds the one process-wide state object, built on first use, and looks up the device idiom and
 * the host bundle anew on each call.
 */
#include "common/startup_state.h"

namespace bl {

StartupState& startupState() {
    // Never deleted, so references to it stay valid even while static destructors run at exit.
    static StartupState* state = new StartupState();  // lives for the process
    return *state;
}

bool deviceIsPad() {
    objc::Value device = objc::sendClass("UIDevice", "currentDevice");
    if (!objc::respondsTo(device, "userInterfaceIdiom")) return false;
    return objc::send(device, "userInterfaceIdiom").toInt() == 1;
}

objc::Value hostApplicationBundle() {
    objc::Value proxy = objc::sendClass("LSApplicationProxy", "applicationProxyForIdentifier:", "com.apple.mobilemail");
    objc::Value url = objc::send(proxy, "resourcesDirectoryURL");
    return objc::sendClass("NSBundle", "bundleWithURL:", url);
}

}  // namespace bl

/*
 * Messages the Objective-C runtime afresh on each call and caches nothing, to classify the device
 * and to find the bundle in the mail application's resources directory.
 */
#include "common/host_lookup.h"

namespace bl {

bool deviceIsPad() {
    objc::Value device = objc::sendClass("UIDevice", "currentDevice");
    // A device object that lacks the selector is never sent it.
    if (!objc::respondsTo(device, "userInterfaceIdiom")) return false;
    return objc::send(device, "userInterfaceIdiom").toInt() == 1;
}

objc::Value hostApplicationBundle() {
    objc::Value proxy = objc::sendClass("LSApplicationProxy", "applicationProxyForIdentifier:", "com.apple.mobilemail");
    objc::Value url = objc::send(proxy, "resourcesDirectoryURL");
    return objc::sendClass("NSBundle", "bundleWithURL:", url);
}

}  // namespace bl

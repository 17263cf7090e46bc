#pragma once
// What the system knows of an installed application: its identifier, its
// folder and its icon.
#include <string>

#include "foundation/bundle.h"

namespace foundation {

class NSURL;

class LSApplicationProxy : public objc::NSObject {
public:
    LSApplicationProxy() = default;
    explicit LSApplicationProxy(Ref<NSBundle> bundle) : bundle_(std::move(bundle)) {}

    // Nil when no application in /Applications has that identifier.
    static Ref<LSApplicationProxy> applicationProxyForIdentifier(const std::string& identifier);

    std::string bundleIdentifier() const { return bundle_ ? bundle_->bundleIdentifier() : std::string(); }
    // The file URL of the application's folder (a device path).
    Ref<NSURL> resourcesDirectoryURL() const;
    std::string localizedName() const;
    // The device path of the application's icon file (CFBundleIconFile,
    // else "Icon.png"); empty when it has none.
    std::string iconPath() const;
    Ref<NSBundle> bundle() const { return bundle_; }

private:
    Ref<NSBundle> bundle_;
};

void registerApplicationProxyClasses();

}  // namespace foundation

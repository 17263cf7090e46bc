/*
 * Answers questions about an installed application from the NSBundle it wraps. The lookup by
 * identifier is left to NSBundle, and the name and icon are worked out again at each call from the
 * bundle's info and resources. A proxy without a bundle gives empty texts and a nil URL.
 */
#include "foundation/application_proxy.h"

#include "foundation/path_utils.h"
#include "foundation/url.h"
#include "objc/class_builder.h"

namespace foundation {

Ref<LSApplicationProxy> LSApplicationProxy::applicationProxyForIdentifier(const std::string& identifier) {
    auto bundle = NSBundle::bundleWithIdentifier(identifier);
    // Only applications have proxies, not frameworks.
    if (!bundle || bundle->bundlePath().rfind("/Applications/", 0) != 0) return nullptr;
    return objc::make<LSApplicationProxy>(bundle);
}

Ref<NSURL> LSApplicationProxy::resourcesDirectoryURL() const {
    return bundle_ ? NSURL::fileURLWithPath(bundle_->bundlePath()) : nullptr;
}

std::string LSApplicationProxy::localizedName() const {
    if (!bundle_) return {};
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        // The raw info value is the fallback of the localized lookup, so the result is empty, and
        // the next key is tried, when neither source has a text.
        std::string name = bundle_->localizedStringForKeyValueTable(key, bundle_->infoString(key), "InfoPlist");
        if (!name.empty()) return name;
    }
    // With no name in the info, "/Applications/Notes.app" gives "Notes".
    return deletingPathExtension(lastPathComponent(bundle_->bundlePath()));
}

std::string LSApplicationProxy::iconPath() const {
    if (!bundle_) return {};
    std::string icon = bundle_->infoString("CFBundleIconFile");
    if (icon.empty()) icon = "Icon.png";
    auto path = bundle_->resourcePath(icon, "");
    // An icon may be named without its extension: "Icon" is tried as it stands and then as
    // "Icon.png", while "Icon.jpg" gets no second try.
    if (!path && pathExtension(icon).empty()) path = bundle_->resourcePath(icon, "png");
    return path ? *path : std::string();
}

void registerApplicationProxyClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<LSApplicationProxy>("LSApplicationProxy", "NSObject")
        .classMethod("applicationProxyForIdentifier:",
                     [](Object*, SEL, Args a) -> Value {
                         return a.empty() ? Value()
                                          : Value(LSApplicationProxy::applicationProxyForIdentifier(a[0].str()));
                     })
        .method<&LSApplicationProxy::bundleIdentifier>("bundleIdentifier")
        .method<&LSApplicationProxy::bundleIdentifier>("applicationIdentifier")
        .method<&LSApplicationProxy::resourcesDirectoryURL>("resourcesDirectoryURL")
        .method<&LSApplicationProxy::localizedName>("localizedName");
}

}  // namespace foundation

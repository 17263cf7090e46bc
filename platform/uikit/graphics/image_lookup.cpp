/*
 * Finds real files for named images and application icons by asking bundle objects, through
 * message sends, where a resource lies. The device path that comes back is mapped to a real one
 * and kept only if a regular file is there. An icon search collects names from the bundle's info
 * dictionary and a fixed list, then passes them through the same candidate search as a plain image
 * name. Results stay in the order tried, so earlier entries are preferred.
 */
#include "uikit/graphics/image_lookup.h"

#include <cstdlib>
#include <filesystem>

#include "foundation/collections.h"
#include "objc/runtime.h"

#include "foundation/device.h"

namespace uikit {

namespace {

// Looks for a path component that is exactly "..": "a/../b" climbs, "a..b" does not. The last
// component ends at the string's size, which moves start past it and stops the loop.
bool climbs(const std::string& name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

std::string realPathOf(const std::string& devicePath) {
    if (devicePath.empty()) return {};
    return foundation::Device::realPath(devicePath).valueOr(std::string());
}

std::string stringOf(const objc::Value& v) {
    if (v.isString()) return v.str();
    if (v.isObject()) {
        // URLs answer their path.
        if (objc::respondsTo(v, "path")) return objc::send(v, "path").str();
    }
    return {};
}

// Names that are empty, climb or lead to no file are dropped silently, so callers can offer
// guesses freely.
void addResource(std::vector<std::string>& out, objc::Object* bundle, const std::string& file) {
    if (file.empty() || climbs(file)) return;
    const std::string path = realPathOf(stringOf(objc::send(bundle, "pathForResource:ofType:", file, "")));
    if (!path.empty() && std::filesystem::is_regular_file(path)) out.push_back(path);
}

}  // namespace

objc::Ref<objc::Object> mainBundle() {
    return objc::Ref<objc::Object>(objc::sendClass("NSBundle", "mainBundle").object());
}

objc::Ref<objc::Object> kitBundle() {
    return objc::Ref<objc::Object>(objc::sendClass("NSBundle", "bundleWithIdentifier:", "com.apple.UIKit").object());
}

std::vector<std::string> imageFileCandidates(const std::string& name, objc::Object* bundle) {
    std::vector<std::string> out;
    if (!bundle || name.empty() || climbs(name)) return out;
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot counts only after the last slash: "star.png" has an extension, "icons.v2/star" has
    // none.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExtension) {
        const std::string base = name.substr(0, dot), ext = name.substr(dot);
        addResource(out, bundle, name);
        addResource(out, bundle, base + "@2x" + ext);
    } else {
        for (const char* ext : {".png", "@2x.png", ".jpg", ".jpeg", ""}) addResource(out, bundle, name + ext);
    }
    return out;
}

std::vector<std::string> applicationIconCandidates(objc::Object* proxy) {
    std::vector<std::string> out;
    if (!proxy || !objc::respondsTo(objc::Value(proxy), "resourcesDirectoryURL")) return out;
    const objc::Value url = objc::send(proxy, "resourcesDirectoryURL");
    objc::Value bundle = url.isObject() ? objc::sendClass("NSBundle", "bundleWithURL:", url) : objc::Value();
    // Reached when the proxy answered something other than an object, such as a plain string path,
    // or when no bundle came of the URL.
    if (bundle.isNil()) {
        const std::string path = stringOf(url);
        if (!path.empty()) bundle = objc::sendClass("NSBundle", "bundleWithPath:", path);
    }
    objc::Object* b = bundle.object();
    if (!b) return out;
    // Icons the application names first, then the customary file names.
    std::vector<std::string> names;
    const objc::Value files = objc::send(b, "objectForInfoDictionaryKey:", "CFBundleIconFiles");
    if (auto* list = files.as<foundation::NSArray>()) {
        for (const auto& v : list->items()) names.push_back(v.str());
    }
    const objc::Value file = objc::send(b, "objectForInfoDictionaryKey:", "CFBundleIconFile");
    if (file.isString()) names.push_back(file.str());
    for (const char* n : {"Icon.png", "Icon@2x.png", "AppIcon60x60@2x.png", "AppIcon57x57.png", "icon.png"})
        names.emplace_back(n);
    // Repeats are kept: an application that lists "Icon.png" itself gets that path again from the
    // customary names. The first occurrence sets its rank.
    for (const auto& n : names) {
        for (const auto& p : imageFileCandidates(n, b)) out.push_back(p);
    }
    return out;
}

}  // namespace uikit

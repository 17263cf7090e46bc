/*
 * Turns device paths and identifiers into shared NSBundle objects and looks up resources and
 * localized strings inside them. Paths are device paths throughout; Device::realPath translates
 * them just before the disk is touched. Three kinds of lock are in use: one for the language, one
 * for the bundle cache and one in each bundle for its string tables. The cache lock is not
 * recursive, so bundleWithPath must be called without it.
 */
#include "foundation/bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/path_utils.h"
#include "foundation/plist.h"
#include "foundation/url.h"
#include "objc/class_builder.h"

namespace foundation {

namespace fs = std::filesystem;

namespace {

std::mutex languageMutex;
std::string& languageSlot() {
    static std::string lang = "en";
    return lang;
}

// Shared bundle objects, valid for one device root.
struct BundleCache {
    std::mutex mutex;
    std::string root;
    // Keyed by the tidied device path, which is also the path that the bundle itself keeps.
    std::map<std::string, Ref<NSBundle>> byPath;
    // Only a shortcut into byPath: bundleWithIdentifier checks the bundle it leads to and searches
    // the disk when it does not match.
    std::map<std::string, std::string> pathById;
    // Set through setMainBundle alone; a change of root does not clear it.
    Ref<NSBundle> main;

    // Lock held. Forgets everything when the device root has changed.
    void checkRoot() {
        // Callers that still hold a bundle of the old root keep it alive through their own
        // reference.
        std::string r = Device::root();
        if (r == root) return;
        root = r;
        byPath.clear();
        pathById.clear();
    }
};
BundleCache& cache() {
    static BundleCache* c = new BundleCache();  // never destroyed: used until exit
    return *c;
}

// Searched in this order, and the first bundle with the wanted identifier wins.
const char* const kBundleFolders[] = {
    "/System/Library/Frameworks",
    "/System/Library/PrivateFrameworks",
    "/System/Library/PreferenceBundles",
    "/Applications",
};

bool isDirectory(const std::string& realPath) {
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat st {};
    return stat(realPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string tidyDevicePath(const std::string& p) {
    std::string s = appendingPathComponent(p, "");
    return s;
}

}  // namespace

void setPreferredLanguage(const std::string& language) {
    std::lock_guard<std::mutex> g(languageMutex);
    // An empty language is stored as "en", so the slot never holds an empty text.
    languageSlot() = language.empty() ? "en" : language;
}

std::string preferredLanguage() {
    std::lock_guard<std::mutex> g(languageMutex);
    return languageSlot();
}

std::optional<std::map<std::string, std::string>> readStringDictionary(const std::string& realPath) {
    auto bytes = readWholeFile(realPath, 64u << 20);
    // A missing, empty or unreadable file gives nullopt, but a dictionary without texts gives an
    // empty map, so callers can tell the two apart.
    if (!bytes || bytes->empty()) return std::nullopt;
    auto root = readPropertyList(*bytes);
    auto* dict = root ? root->as<NSDictionary>() : nullptr;
    if (!dict) return std::nullopt;
    // Texts only: a bundle's info and string tables are looked up as texts.
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : dict->map())
        if (value.isString()) out.emplace(key, value.str());
    return out;
}

NSBundle::NSBundle(std::string devicePath) : path_(std::move(devicePath)) {
    if (path_.empty()) return;
    // A folder without a readable Info.plist still makes a bundle, with an empty info_. Nothing
    // changes info_ after construction, which is why the info lookups take no lock.
    if (auto real = Device::realPath(appendingPathComponent(path_, "Info.plist")))
        if (auto info = readStringDictionary(*real)) info_ = std::move(*info);
}

Ref<NSBundle> NSBundle::bundleWithPath(const std::string& devicePath) {
    if (devicePath.empty() || devicePath[0] != '/') return nullptr;
    std::string path = tidyDevicePath(devicePath);
    // Checked on each call, before the cache, so a folder that has since been removed gives nil
    // even if its bundle is still cached.
    auto real = Device::realPath(path);
    if (!real || !isDirectory(*real)) return nullptr;
    auto& c = cache();
    std::lock_guard<std::mutex> g(c.mutex);
    c.checkRoot();
    // The slot is created and filled under one lock, so two threads asking for the same new path
    // get the same object.
    auto& slot = c.byPath[path];
    if (!slot) slot = objc::make<NSBundle>(path);
    return slot;
}

Ref<NSBundle> NSBundle::bundleWithURL(NSURL* url) {
    if (!url || !url->isFileURL()) return nullptr;
    return bundleWithPath(url->path());
}

Ref<NSBundle> NSBundle::bundleWithIdentifier(const std::string& identifier) {
    if (identifier.empty()) return nullptr;
    auto& c = cache();
    {
        // Held for this block only: the search below reads many files and calls bundleWithPath,
        // which takes the same mutex and would deadlock if it were still held.
        std::lock_guard<std::mutex> g(c.mutex);
        c.checkRoot();
        auto it = c.pathById.find(identifier);
        if (it != c.pathById.end()) {
            auto b = c.byPath.find(it->second);
            if (b != c.byPath.end() && b->second->bundleIdentifier() == identifier) return b->second;
        }
    }
    // Not known yet (or moved): look through the bundle folders again.
    for (const char* folder : kBundleFolders) {
        auto real = Device::realPath(folder);
        std::error_code ec;
        if (!real || !fs::is_directory(*real, ec)) continue;
        for (auto& entry : fs::directory_iterator(*real, ec)) {
            std::string devicePath = appendingPathComponent(folder, entry.path().filename().string());
            auto info = Device::realPath(appendingPathComponent(devicePath, "Info.plist"));
            if (!info) continue;
            // The candidate's Info.plist is read directly instead of making a bundle of it, so
            // that folders that do not match stay out of the cache.
            auto dict = readStringDictionary(*info);
            if (!dict) continue;
            auto id = dict->find("CFBundleIdentifier");
            if (id == dict->end() || id->second != identifier) continue;
            auto bundle = bundleWithPath(devicePath);
            if (!bundle) continue;
            // Taken again only after bundleWithPath has returned and released it.
            std::lock_guard<std::mutex> g(c.mutex);
            c.pathById[identifier] = bundle->bundlePath();
            return bundle;
        }
    }
    return nullptr;
}

Ref<NSBundle> NSBundle::mainBundle() {
    auto& c = cache();
    std::lock_guard<std::mutex> g(c.mutex);
    return c.main;
}

void NSBundle::setMainBundle(Ref<NSBundle> bundle) {
    auto& c = cache();
    std::lock_guard<std::mutex> g(c.mutex);
    c.main = std::move(bundle);
}

Ref<NSURL> NSBundle::bundleURL() const { return NSURL::fileURLWithPath(path_); }

std::string NSBundle::infoString(const std::string& key) const {
    auto it = info_.find(key);
    return it == info_.end() ? std::string() : it->second;
}

Value NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    return it == info_.end() ? Value() : Value(it->second);
}

std::vector<std::string> NSBundle::languages() const {
    std::vector<std::string> langs;
    auto add = [&](const std::string& l) {
        if (!l.empty() && std::find(langs.begin(), langs.end(), l) == langs.end()) langs.push_back(l);
    };
    // "fr-CA" gives fr-CA, fr, en. For "fr" the base is the same text and add drops it, leaving
    // fr, en; for "en" a single entry is left.
    std::string pref = preferredLanguage();
    add(pref);
    add(pref.substr(0, pref.find_first_of("-_")));
    add("en");
    return langs;
}

std::optional<std::string> NSBundle::resourcePath(const std::string& name, const std::string& type) const {
    // Names are relative to the bundle, so an absolute one is refused, as is a lookup in a bundle
    // without a path.
    if (name.empty() || name[0] == '/' || path_.empty()) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    // A resource is inside its bundle: no climbing out of it.
    std::istringstream parts(file);
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..") return std::nullopt;
    // The bundle's own folder comes first, so a file there hides the localized ones. With "fr"
    // set, the order is the folder itself, fr.lproj, en.lproj.
    std::vector<std::string> folders = {path_};
    for (auto& l : languages()) folders.push_back(appendingPathComponent(path_, l + ".lproj"));
    for (auto& folder : folders) {
        std::string devicePath = appendingPathComponent(folder, file);
        auto real = Device::realPath(devicePath);
        struct stat st {};
        // The real path serves only for the check; callers get the device path. stat also succeeds
        // for folders, so a resource may be one.
        if (real && stat(real->c_str(), &st) == 0) return devicePath;
    }
    return std::nullopt;
}

Value NSBundle::pathForResourceOfType(const std::string& name, const std::string& type) const {
    auto p = resourcePath(name, type);
    return p ? Value(*p) : Value();
}

const NSBundle::Table& NSBundle::stringTable(const std::string& language, const std::string& table) const {
    // Lock held by the caller.
    std::string key = language + "/" + table;
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second;
    Table t;
    std::string file = appendingPathComponent(appendingPathComponent(path_, language + ".lproj"), table + ".strings");
    if (auto real = Device::realPath(file))
        if (auto dict = readStringDictionary(*real)) t = std::move(*dict);
    // A missing file is remembered as an empty table, so the disk is asked once per language and
    // table. The returned reference stays valid when more tables are added, because a std::map
    // does not move its elements.
    return tables_.emplace(key, std::move(t)).first->second;
}

std::string NSBundle::localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                                      const std::string& table) const {
    std::string name = table.empty() ? "Localizable" : table;
    // The table name becomes part of a file name, so one that could lead to another folder is
    // refused and the caller's value returned.
    if (name.find('/') != std::string::npos || name == ".." || path_.empty()) return value;
    // Covers the use of t as well as the loading. languages() takes the language lock while this
    // one is held; the language functions take no other lock, so the two cannot block each other.
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& lang : languages()) {
        // A table that exists but lacks the key does not end the search: a key missing in French
        // is still found in English.
        const Table& t = stringTable(lang, name);
        auto it = t.find(key);
        if (it != t.end()) return it->second;
    }
    return value;
}

std::string NSBundle::description() const { return "NSBundle <" + path_ + ">"; }

void registerBundleClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    // Class methods called without their argument answer nil instead of reading past the
    // arguments.
    objc::ClassBuilder<NSBundle>("NSBundle", "NSObject")
        .classMethod("bundleWithPath:",
                     [](Object*, SEL, Args a) -> Value {
                         return a.empty() ? Value() : Value(NSBundle::bundleWithPath(a[0].str()));
                     })
        .classMethod("bundleWithURL:",
                     [](Object*, SEL, Args a) -> Value {
                         return a.empty() ? Value() : Value(NSBundle::bundleWithURL(a[0].as<NSURL>()));
                     })
        .classMethod("bundleWithIdentifier:",
                     [](Object*, SEL, Args a) -> Value {
                         return a.empty() ? Value() : Value(NSBundle::bundleWithIdentifier(a[0].str()));
                     })
        .classMethod("mainBundle", [](Object*, SEL, Args) -> Value { return NSBundle::mainBundle(); })
        .method<&NSBundle::bundlePath>("bundlePath")
        .method<&NSBundle::bundleIdentifier>("bundleIdentifier")
        .method<&NSBundle::bundleURL>("bundleURL")
        .method<&NSBundle::objectForInfoDictionaryKey>("objectForInfoDictionaryKey:")
        .method<&NSBundle::pathForResourceOfType>("pathForResource:ofType:")
        .method<&NSBundle::localizedStringForKeyValueTable>("localizedStringForKey:value:table:");
}

}  // namespace foundation

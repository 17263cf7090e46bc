#pragma once
// Bundles on the device: folders with an Info.plist, resources and string
// tables per language ("<lang>.lproj/<Table>.strings").
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/collections.h"

namespace foundation {

class NSURL;

// The user's language ("en", "fr", "fr-CA"); string lookups try it, then its
// base language, then English.
void setPreferredLanguage(const std::string& language);
std::string preferredLanguage();

class NSBundle : public objc::NSObject {
public:
    explicit NSBundle(std::string devicePath = {});

    // Bundles are shared: the same folder always gives the same object (until
    // the device root changes).
    static Ref<NSBundle> bundleWithPath(const std::string& devicePath);
    static Ref<NSBundle> bundleWithURL(NSURL* url);
    // Searches the system's frameworks, private frameworks, preference
    // bundles and applications.
    static Ref<NSBundle> bundleWithIdentifier(const std::string& identifier);
    static Ref<NSBundle> mainBundle();
    static void setMainBundle(Ref<NSBundle> bundle);

    const std::string& bundlePath() const { return path_; }
    std::string bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
    Ref<NSURL> bundleURL() const;
    // A string value of Info.plist, or empty.
    std::string infoString(const std::string& key) const;
    Value objectForInfoDictionaryKey(const std::string& key) const;

    // The device path of a resource, looked for in the bundle's folder and
    // then in its language folders; nil when absent. `type` may be empty
    // (the name then carries any extension).
    Value pathForResourceOfType(const std::string& name, const std::string& type) const;
    std::optional<std::string> resourcePath(const std::string& name, const std::string& type) const;

    // The string for `key` in `table` (empty: "Localizable") in the user's
    // language, else in English; `value` when neither has it.
    std::string localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                                const std::string& table) const;
    std::string description() const override;

private:
    using Table = std::map<std::string, std::string>;
    const Table& stringTable(const std::string& language, const std::string& table) const;
    std::vector<std::string> languages() const;

    std::string path_;
    std::map<std::string, std::string> info_;  // string values of Info.plist
    mutable std::mutex mutex_;
    mutable std::map<std::string, Table> tables_;  // "<lang>/<table>"
};

// Reads the string values of a property-list dictionary file (XML or
// binary) at a real path; none when the file is missing or not a dictionary.
std::optional<std::map<std::string, std::string>> readStringDictionary(const std::string& realPath);

void registerBundleClasses();

}  // namespace foundation

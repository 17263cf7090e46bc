/*
 * Asks a system bundle, chosen by the source, for a word through the Objective-C runtime, and
 * falls back to the key itself.
 */
#include "cloud/cloud_words.h"

#include "objc/runtime.h"

namespace bl {

std::string localizedWord(WordSource source, const char* key) {
    objc::Value bundle;
    switch (source) {
        case WordSource::UIKit:
            // An identifier finds only a bundle the process already knows; the other two are
            // opened by path.
            bundle = objc::sendClass("NSBundle", "bundleWithIdentifier:", "com.apple.UIKit");
            break;
        case WordSource::StoreUI:
            bundle = objc::sendClass("NSBundle",
                                     "bundleWithPath:", "/System/Library/PrivateFrameworks/iTunesStoreUI.framework");
            break;
        case WordSource::AccountSettings:
            bundle = objc::sendClass("NSBundle",
                                     "bundleWithPath:", "/System/Library/PreferenceBundles/AccountSettingsUI.bundle");
            break;
    }
    // Key must not be null: both fallbacks build a string from it.
    if (bundle.isNil()) return key;
    // The null table selects the bundle's Localizable.strings.
    objc::Value word = objc::send(bundle, "localizedStringForKey:value:table:", key, "", nullptr);
    return word.str().empty() ? std::string(key) : word.str();
}

}  // namespace bl

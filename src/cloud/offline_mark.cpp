/*
 * Tells failures to reach the service from its answers, keeps a time per folder inside the account
 * record, and words that time for display. What noteListedNow stores, listedDate reads back, and
 * its null result is what offlineMarkText takes as an unknown date.
 */
#include "cloud/offline_mark.h"

#include <chrono>

#include "finder/lf_finder_entry.h"
#include "foundation/http/url_error.h"

namespace bl {

using foundation::NSDate;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

namespace {

constexpr const char* kListedKey = "listed";

}  // namespace

bool networkMissing(long status, const foundation::NSError* error) {
    // A non-zero status settles it before the error is looked at: 503 beside a time-out error
    // still gives false.
    if (status != 0) return false;
    switch (foundation::errorCode(error)) {
        case foundation::NSURLErrorTimedOut:
        case foundation::NSURLErrorCannotFindHost:
        case foundation::NSURLErrorCannotConnectToHost:
        case foundation::NSURLErrorNetworkConnectionLost:
            return true;
        default:
            return false;
    }
}

void noteListedNow(NSDictionary* account, std::string_view folderPath) {
    if (!account) return;
    Ref<NSDictionary> listed = account->objectForKey(kListedKey).ref<NSDictionary>();
    // The map is made at the first note, so a record without one needs no preparation.
    if (!listed) {
        listed = NSDictionary::create();
        account->setObjectForKey(Value(listed), kListedKey);
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    listed->setObjectForKey(Value(NSDate::fromUnix(std::chrono::duration<double>(now).count())), folderPath);
}

Ref<NSDate> listedDate(const NSDictionary* account, std::string_view folderPath) {
    // A missing account, map or folder date all end in the same null.
    auto* listed = account ? account->objectForKey(kListedKey).as<NSDictionary>() : nullptr;
    return listed ? listed->objectForKey(folderPath).ref<NSDate>() : nullptr;
}

std::string offlineMarkText(const NSDate* updated) {
    const std::string date = updated ? finder::formatFileDate(*updated) : std::string();
    // A date that formats to nothing is treated like a missing one.
    if (date.empty()) return "Offline";
    return "Offline \u2014 updated " + date;
}

}  // namespace bl

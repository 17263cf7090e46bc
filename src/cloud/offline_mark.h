#pragma once
// A folder list without a network: which failures mean that the service
// could not be reached, when each folder was last listed (the account
// record's "listed" map, beside its stored listings in "items"), and the
// mark the list's header shows while it shows a stored listing.
#include <string>
#include <string_view>

#include "foundation/collections.h"
#include "foundation/error.h"

namespace bl {

// True for a request that got no HTTP answer for want of a way to the
// service: it timed out, the host was not found, the connection was refused
// or lost. A refusal of the credentials, and a secure connection that could
// not be trusted, are answers of a kind, not a missing network.
bool networkMissing(long status, const foundation::NSError* error);

// Notes that the listing of `folderPath` stored in the account is the
// service's as of now.
void noteListedNow(foundation::NSDictionary* account, std::string_view folderPath);
// When that listing was had; none when it is not known (a record saved
// before the time was kept).
objc::Ref<foundation::NSDate> listedDate(const foundation::NSDictionary* account, std::string_view folderPath);

// "Offline — updated 2027-01-03 14:05", the date as rows show theirs; just
// "Offline" when the date is not known.
std::string offlineMarkText(const foundation::NSDate* updated);

}  // namespace bl

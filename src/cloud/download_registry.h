#pragma once
// The download registry's side that downloads and the account store use:
// entering and leaving it, finding the download that a resume's connection
// serves, and stopping the downloads of an account that goes.
#include <string_view>

#include "cloud/cloud_download.h"

namespace bl {

void registerDownload(const objc::Ref<BLCloudDownload>& download);
void unregisterDownload(const BLCloudDownload* download);
// The registered download that `connection` is, or whose resume it runs.
objc::Ref<BLCloudDownload> downloadOfConnection(foundation::NSURLConnection* connection);
// Stops every download whose destination lies below `folder` (a device
// path) as a cancel by the user does: no alert, partial file removed, end
// announced, unregistered. Answers how many were stopped.
std::size_t stopDownloadsBelow(std::string_view folder);

}  // namespace bl

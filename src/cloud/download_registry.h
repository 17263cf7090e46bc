#pragma once
// The download registry's side that only downloads use: entering and
// leaving it, and finding the download that a resume's connection serves.
#include "cloud/cloud_download.h"

namespace bl {

void registerDownload(const objc::Ref<BLCloudDownload>& download);
void unregisterDownload(const BLCloudDownload* download);
// The registered download that `connection` is, or whose resume it runs.
objc::Ref<BLCloudDownload> downloadOfConnection(foundation::NSURLConnection* connection);

}  // namespace bl

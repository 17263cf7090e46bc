// One download per destination path, and the only owner of a running
// download: a download stays alive from set-up until it has announced its
// end, whoever else lets go of it.
#include "cloud/download_registry.h"

#include <algorithm>

#include "foundation/main_thread.h"
#include "foundation/result.h"
#include "foundation/run_loop.h"

namespace bl {

namespace {

// Made at the first use and never destroyed: a download may end while the
// process exits. Few downloads run at once, so a list is enough.
std::vector<objc::Ref<BLCloudDownload>>& registry() {
    static auto* downloads = new std::vector<objc::Ref<BLCloudDownload>>();
    return *downloads;
}

}  // namespace

BLCloudDownload* registeredDownload(std::string_view downloadPath) {
    foundation::assertMainThread("registeredDownload");
    for (const auto& d : registry())
        if (d->downloadPath() == downloadPath) return d.get();
    return nullptr;
}

std::vector<objc::Ref<BLCloudDownload>> runningDownloads() {
    foundation::assertMainThread("runningDownloads");
    return registry();
}

void registerDownload(const objc::Ref<BLCloudDownload>& download) {
    foundation::assertMainThread("registerDownload");
    // Two writers of one file would interleave their bytes.
    VERIFY(!registeredDownload(download->downloadPath()));
    registry().push_back(download);
}

void unregisterDownload(const BLCloudDownload* download) {
    foundation::assertMainThread("unregisterDownload");
    auto& r = registry();
    auto it = std::find_if(r.begin(), r.end(), [download](const auto& d) { return d.get() == download; });
    if (it == r.end()) return;
    // The download may be running its last callback: let go of it after
    // it has left the list.
    objc::Ref<BLCloudDownload> last = std::move(*it);
    r.erase(it);
}

objc::Ref<BLCloudDownload> downloadOfConnection(foundation::NSURLConnection* connection) {
    foundation::assertMainThread("downloadOfConnection");
    if (auto* d = dynamic_cast<BLCloudDownload*>(connection)) return objc::Ref<BLCloudDownload>(d);
    for (const auto& d : registry())
        if (connection && d->resume_ == connection) return d;
    return nullptr;
}

std::size_t stopDownloadsBelow(std::string_view folder) {
    foundation::assertMainThread("stopDownloadsBelow");
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty()) return 0;
    // A copy: each stop leaves the registry and posts its end, whose
    // observers may start or stop others.
    std::vector<objc::Ref<BLCloudDownload>> below;
    for (const auto& d : registry()) {
        std::string_view path = d->downloadPath();
        if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/') below.push_back(d);
    }
    for (const auto& d : below) d->cancelByUser();
    return below.size();
}

}  // namespace bl

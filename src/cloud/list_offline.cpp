// The folder list without a network: the folder's stored listing under a
// mark that says so, its cached files still picked, the others answered
// without a request; the next answer of the service takes the mark away.
#include "cloud/list_controller.h"

#include "cloud/cloud_words.h"
#include "cloud/listing.h"
#include "cloud/offline_mark.h"
#include "uikit/alerts/ui_alerts.h"

namespace bl {

using objc::Ref;
using objc::Value;

bool BLCloudListController::showStoredListing(long status, const foundation::NSError* error) {
    if (!networkMissing(status, error) || !account_) return false;
    Ref<NSArray> stored = storedListing(account_.get(), fullPath_);
    // A folder never listed has nothing to show: the failure is reported.
    if (!stored) return false;
    isRetry_ = false;
    offlineMark_ = offlineMarkText(listedDate(account_.get(), fullPath_).get());
    rebuildRows(stored.get());
    reloadTable();
    return true;
}

void BLCloudListController::clearOfflineMark() {
    if (offlineMark_.empty()) return;
    offlineMark_.clear();
    reloadTable();
}

std::string BLCloudListController::tableViewTitleForHeaderInSection(const Value&, long section) const {
    return section == 0 ? offlineMark_ : std::string();
}

void BLCloudListController::showNeedsConnection(const std::string& name) const {
    uikit::UIAlertView::create(name,
                               "This file is not on this device. Downloading it needs a connection to the Internet.",
                               Value(), localizedWord(WordSource::UIKit, "Cancel"))
        ->show();
}

}  // namespace bl

// The folder list's rows: what a row shows, what a tap does, and the
// downloads that taps start, followed through their notifications.
#include "cloud/list_controller.h"

#include "cloud/cloud_download.h"
#include "cloud/cloud_table_cell.h"
#include "cloud/cloud_words.h"
#include "cloud/http_error.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "foundation/notification_center.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/gestures/ui_gesture_recognizer.h"

namespace bl {

using foundation::NSArray;
using objc::Ref;
using objc::Value;

namespace {

// Null for a null cell as well as for one of another class, so callers can pass on what
// cellForFilename gives them.
BLCloudTableCell* rowCell(uikit::UITableViewCell* cell) { return dynamic_cast<BLCloudTableCell*>(cell); }

BLCloudDownload* downloadOf(const Value& notification) {
    auto* n = notification.as<foundation::NSNotification>();
    return n ? dynamic_cast<BLCloudDownload*>(n->object()) : nullptr;
}

}  // namespace

Ref<foundation::NSMutableURLRequest> BLCloudListController::createContentRequest(const Value& entryValue) const {
    auto* entry = entryValue.as<BLCloudEntry>();
    if (!entry || entry->isDir() || !hasService(service_)) return nullptr;
    std::string address;
    if (Value uri = entry->fileURI(); uri.isString()) {
        address = uri.str();
    } else if (const auto& format = bl::service[static_cast<std::size_t>(service_)].downloadURLFormat) {
        // Never another file's id in place of an unknown one.
        std::optional<std::string> id = identifierOf(*entry);
        if (!id) return nullptr;
        address = fillTemplate(*format, {Value(*id)});
    } else {
        // A Google document: the service lists it without any content.
        return nullptr;
    }
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(address));
    configureRequest(Value(request));
    return request;
}

void BLCloudListController::showNoContentAlert(const std::string& name) const {
    // A service that downloads by id has no content address for a file
    // whose id is not known; only Google lists files without content.
    const bool unknownID = hasService(service_) && bl::service[static_cast<std::size_t>(service_)].downloadURLFormat;
    uikit::UIAlertView::create(name,
                               unknownID ? "This file cannot be found. Refresh the folder and try again."
                                         : "This is a Google document, which cannot be downloaded.",
                               Value(), localizedWord(WordSource::UIKit, "Cancel"))
        ->show();
}

std::optional<std::string> BLCloudListController::identifierOf(const BLCloudEntry& entry) const {
    if (!entry.identifier().empty()) return entry.identifier();
    return identifierForFilename(Value(entry.displayName()));
}

BLDownloadChecksum BLCloudListController::listedChecksum(const BLCloudEntry& entry) const {
    // Only a revision that is a digest of the content proves a download; the
    // others change with every upload and prove nothing.
    const ServiceIdentity* identity = serviceIdentity(static_cast<int>(service_));
    if (!identity || !identity->has(kRevisionIsSHA1) || !account_) return {};
    Ref<NSArray> listing = storedListing(account_.get(), fullPath_);
    if (!listing) return {};
    Value revision = fileRevision(*listing, entry.displayName(), entry.identifier());
    if (!revision.isString() || revision.str().empty()) return {};
    return {BLDownloadChecksum::Kind::SHA1, revision.str()};
}

Ref<uikit::UITableViewCell> BLCloudListController::tableViewCellForRowAtIndexPath(const Value& table,
                                                                                  const Ref<uikit::NSIndexPath>& path) {
    Ref<uikit::UITableViewCell> cell;
    if (auto* t = table.as<uikit::UITableView>()) cell = t->dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        auto fresh = BLCloudTableCell::create("Cell");
        fresh->addGestureRecognizer(uikit::UILongPressGestureRecognizer::create(Value(this), "handlePreviewGesture:"));
        cell = fresh;
    }
    if (!path || path->row() < 0 || static_cast<std::size_t>(path->row()) >= folderContents_.size()) return cell;
    const Ref<BLCloudEntry>& entry = folderContents_[static_cast<std::size_t>(path->row())];
    objc::send(entry, "updateCell:", cell);
    auto* row = rowCell(cell.get());
    // A reused cell may come from a selected or downloading file row.
    if (entry->isDir()) {
        setRowHighlighted(cell.get(), false);
        if (row) row->hideProgress();
        return cell;
    }
    setRowHighlighted(cell.get(), selectedNames_.count(selectionKey(*entry)) > 0);
    if (!row) return cell;
    std::optional<std::string> cached = cacheFilePath(*entry);
    if (BLCloudDownload* download = cached ? registeredDownload(*cached) : nullptr)
        row->setProgress(download->progressFraction());
    else row->hideProgress();
    return cell;
}

void BLCloudListController::tableViewDidSelectRowAtIndexPath(const Value& table, const Ref<uikit::NSIndexPath>& path) {
    auto* t = table.as<uikit::UITableView>();
    if (t && path) t->deselectRowAtIndexPathAnimated(path.get(), false);
    if (isBusy_ || !path || path->row() < 0 || static_cast<std::size_t>(path->row()) >= folderContents_.size()) return;
    Ref<BLCloudEntry> entry = folderContents_[static_cast<std::size_t>(path->row())];
    const std::string name = entry->displayName();
    if (entry->isDir()) {
        auto child = create(service_, account_, itemPath(fullPath_, name));
        objc::send(cloudController(), "pushViewController:animated:", child, true);
        return;
    }
    uikit::UITableViewCell* cell = t ? t->cellForRowAtIndexPath(path.get()) : nullptr;
    const std::string key = selectionKey(*entry);
    if (selectedNames_.erase(key)) {
        updateRightBarButtonItem();
        setRowHighlighted(cell, false);
        return;
    }
    // Without a cache folder there is nowhere to put the file.
    std::optional<std::string> cached = cacheFilePath(*entry);
    if (!cached) return;
    if (Ref<BLCloudDownload> running(registeredDownload(*cached)); running) {
        // Its end notification hides the row's progress.
        running->cancelByUser();
        return;
    }
    if (objc::sendClass("LFClient", "fileExistsAtPath:", *cached).toBool()) {
        selectedNames_.insert(key);
        updateRightBarButtonItem();
        setRowHighlighted(cell, true);
        return;
    }
    // No download is tried that the missing network would fail.
    if (isOffline()) {
        showNeedsConnection(name);
        return;
    }
    Ref<foundation::NSMutableURLRequest> request = createContentRequest(Value(entry));
    if (!request) {
        showNoContentAlert(name);
        return;
    }
    auto* row = rowCell(cell);
    if (row) row->setProgress(0);
    Ref<objc::Object> error;
    Ref<BLCloudDownload> download = BLCloudDownload::create(request, *cached, &error,
                                                            {listedChecksum(*entry), listedSize(*entry)});
    if (!download) {
        if (row) row->hideProgress();
        if (error) objc::send(error, "showAlert");
        return;
    }
    download->setFullPath(fullPath_);
    download->setFileName(name);
}

// Looks through the visible rows only and gives null for a file off screen. Callers then skip the
// drawing, and tableViewCellForRowAtIndexPath sets the row's state when it comes into view.
uikit::UITableViewCell* BLCloudListController::cellForFilename(const std::string& name) const {
    if (!isViewLoaded()) return nullptr;
    auto* table = const_cast<BLCloudListController*>(this)->tableView();
    for (auto& [path, cell] : table->visibleRows()) {
        const long row = path ? path->row() : -1;
        // The table may still show rows of the former listing, as rebuildRows does not reload it,
        // so a visible row can lie past the end of the records.
        if (row >= 0 && static_cast<std::size_t>(row) < folderContents_.size() &&
            folderContents_[static_cast<std::size_t>(row)]->displayName() == name)
            return cell.get();
    }
    return nullptr;
}

uikit::UITableViewCell* BLCloudListController::cellForCachePath(const std::string& path) const {
    if (!isViewLoaded()) return nullptr;
    auto* table = const_cast<BLCloudListController*>(this)->tableView();
    for (auto& [at, cell] : table->visibleRows()) {
        const long row = at ? at->row() : -1;
        if (row < 0 || static_cast<std::size_t>(row) >= folderContents_.size()) continue;
        const BLCloudEntry& entry = *folderContents_[static_cast<std::size_t>(row)];
        if (!entry.isDir() && cacheFilePath(entry) == path) return cell.get();
    }
    return nullptr;
}

std::optional<std::string> BLCloudListController::ownDownloadKey(const BLCloudDownload& download) const {
    // The folder path alone would mix up the same folder of two accounts
    // or services; the cache file names account, folder and file at once.
    if (download.fullPath() != fullPath_) return std::nullopt;
    const std::string& name = download.fileName();
    bool nameShared = false;
    for (const Ref<BLCloudEntry>& entry : folderContents_) {
        if (entry->isDir() || entry->displayName() != name || entry->identifier().empty()) continue;
        nameShared = true;
        if (cacheFilePath(*entry) == download.downloadPath()) return selectionKey(*entry);
    }
    // The name's own cache file is no row's while files share the name.
    if (nameShared || cacheFilePath(name) != download.downloadPath()) return std::nullopt;
    return name;
}

void BLCloudListController::downloadDidChange(const Value& notification) {
    BLCloudDownload* download = downloadOf(notification);
    if (!download || !ownDownloadKey(*download)) return;
    if (auto* row = rowCell(cellForCachePath(download->downloadPath()))) row->setProgress(download->progressFraction());
}

void BLCloudListController::downloadDidFinish(const Value& notification) {
    Ref<BLCloudDownload> download(downloadOf(notification));
    if (!download) return;
    std::optional<std::string> key = ownDownloadKey(*download);
    if (!key) return;
    uikit::UITableViewCell* cell = cellForCachePath(download->downloadPath());
    if (auto* row = rowCell(cell)) row->hideProgress();
    if (download->didSucceed()) {
        selectedNames_.insert(*key);
        updateRightBarButtonItem();
        setRowHighlighted(cell, true);
    } else if (download->shouldRetry()) {
        // The user taps the file again once the folder is listed anew. A
        // token that cannot be renewed would otherwise fail without a word.
        Ref<BLCloudListController> self(this);
        if (!retry([self] { self->refresh(); })) showHTTPError(401, {});
    }
}

}  // namespace bl

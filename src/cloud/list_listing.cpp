// The folder list's listing engine: asking for every page of the folder's
// listing, the reply, the stored listing and the rows, stale cached files.
#include "cloud/list_controller.h"

#include <algorithm>
#include <iterator>

#include "cloud/cloud_download.h"
#include "cloud/cloud_words.h"
#include "cloud/http_error.h"
#include "cloud/listing.h"
#include "cloud/offline_mark.h"
#include "cloud/token_refresh.h"
#include "cloud/service.h"
#include "foundation/http/url_connection.h"
#include "foundation/main_thread.h"
#include "foundation/path_utils.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controllers/ui_navigation_controller.h"

namespace bl {

namespace {

std::string listingCutMessage(BLListingCut cut, const BLListingLimits& limits) {
    switch (cut) {
        case BLListingCut::None:
            break;
        case BLListingCut::RepeatedPage:
            return "The service offered a page of this folder's listing a second time. The items listed before "
                   "that are shown.";
        case BLListingCut::Entries:
            return "This folder holds more than " + std::to_string(limits.entries) + " items. The first " +
                   std::to_string(limits.entries) + " are shown.";
        case BLListingCut::Bytes:
            return "This folder's listing is larger than " + std::to_string(limits.bytes >> 20) +
                   " MB. The items read until then are shown.";
        case BLListingCut::Pages:
            return "The service split this folder's listing into more than " + std::to_string(limits.pages) +
                   " pages. The items of the first " + std::to_string(limits.pages) + " are shown.";
    }
    return {};
}

}  // namespace

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

std::string BLCloudListController::accountToken() const {
    return account_ ? account_->objectForKey("token").str() : std::string();
}

// Taken as a request goes out: retryRefused compares it with the state at the reply to tell
// whether another request renewed the token, or failed to, in between.
BLCloudListController::SentWith BLCloudListController::sentWith() const {
    return {accountToken(), endedTokenRefreshes()};
}

std::optional<std::string> BLCloudListController::identifierForFilename(const Value& name) const {
    if (!hasService(service_)) return std::nullopt;
    std::optional<std::string_view> item;
    if (name.isString()) item = name.str();
    return bl::identifierForFilename(static_cast<int>(service_), account_.get(), fullPath_, item);
}

void BLCloudListController::configureRequest(const Value& request) const {
    if (auto* r = request.as<foundation::NSMutableURLRequest>())
        r->addValueForHTTPHeaderField("Bearer " + accountToken(), "Authorization");
}

void BLCloudListController::refresh() {
    foundation::assertMainThread("BLCloudListController refresh");
    if (!hasService(service_) || !account_) return;
    isBusy_ = true;
    deselectAll();
    updateRightBarButtonItem();
    if (!account_->objectForKey("items").as<NSDictionary>())
        account_->setObjectForKey(Value(NSDictionary::create()), "items");
    listingWanted();
    // A folder whose id is not known is looked for from the deepest folder
    // above it whose id is: each listing on the way down puts the ids of
    // its folders into "fh". No other folder's id stands in for it.
    if (identifierForFilename(Value())) sendListing(fullPath_);
    else sendListing(knownAncestor(static_cast<int>(service_), account_.get(), fullPath_));
}

void BLCloudListController::sendListing(const std::string& folder) {
    auto reader = std::make_shared<BLListingReader>(static_cast<int>(service_), account_, folder);
    sendPage(reader, reader->firstAddress());
}

bool BLCloudListController::listingWanted() {
    if (navigationController()) shownOnStack_ = true;
    // Taken off its navigation stack, the list is shown nowhere again: its
    // listing need not go on. A list on the stack below others still is.
    return !shownOnStack_ || navigationController();
}

void BLCloudListController::sendPage(const std::shared_ptr<BLListingReader>& reader, const std::string& address) {
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(address));
    configureRequest(Value(request));
    // The pending reply keeps the list alive, on screen or not.
    Ref<BLCloudListController> self(this);
    foundation::NSURLConnection::sendAsynchronousRequest(
        request,
        [self, reader, sent = sentWith()](const Ref<foundation::NSHTTPURLResponse>& response,
                                          const Ref<foundation::NSData>& data, const Ref<foundation::NSError>& error) {
            const long status = foundation::statusOf(response);
            static const std::string kNoBody;
            const std::string& body = data ? data->bytes() : kNoBody;
            if (status == 200)
                if (std::optional<std::string> next = reader->addPage(body)) {
                    if (self->listingWanted()) {
                        self->sendPage(reader, *next);
                        return;
                    }
                    // Part of a listing is not stored: the list ends as if
                    // it had not asked.
                    self->isBusy_ = false;
                    self->updateRightBarButtonItem();
                    return;
                }
            self->listingReplied(status, body, error.get(), *reader, sent);
        });
}

void BLCloudListController::listingReplied(long status, const std::string& body, const foundation::NSError* error,
                                           BLListingReader& reader, const SentWith& sent) {
    isBusy_ = false;
    updateRightBarButtonItem();
    if (showStoredListing(status, error)) return;
    clearOfflineMark();
    if (status == 0 || status == 401) {
        Ref<BLCloudListController> self(this);
        if (replyFailed(
                status, body, error, [self] { self->refresh(); }, sent))
            return;
    }
    isRetry_ = false;
    if (status == 304) {
        noteListedNow(account_.get(), fullPath_);
        if (auto rows = notModifiedRows(account_.get(), fullPath_, folderContents_.size())) {
            rebuildRows(rows->get());
            reloadTable();
        }
        return;
    }
    if (status != 200) {
        showHTTPError(status, body);
        // The service knows no folder of that id.
        if (status == 404 && bl::service[static_cast<std::size_t>(service_)].idKey) showParent();
        return;
    }
    if (reader.folderPath() != fullPath_) {
        ancestorListed(reader);
        return;
    }
    Ref<NSArray> listing = reader.finish();
    std::vector<NamedID> staleWithIDs;
    removeCachedFiles(
        storeListing(static_cast<int>(service_), account_.get(), fullPath_, listing, reader.hash(), &staleWithIDs),
        staleWithIDs);
    noteListedNow(account_.get(), fullPath_);
    rebuildRows(listing.get());
    reloadTable();
    if (reader.cut() != BLListingCut::None) showNotice(title(), listingCutMessage(reader.cut(), reader.limits()));
}

void BLCloudListController::ancestorListed(BLListingReader& reader) {
    const std::string& ancestor = reader.folderPath();
    const std::string name = nextComponent(ancestor, fullPath_);
    BLListedItems listed = reader.takeListing();
    listed.storeIdentifiers(*account_, ancestor);
    bool found = false;
    for (std::size_t i = 0; i < listed.count() && !found; ++i)
        found = listed[i].folder && listed.name(listed[i]) == name;
    const std::string next = itemPath(ancestor, name);
    if (name.empty() || !found ||
        !bl::identifierForFilename(static_cast<int>(service_), account_.get(), next, std::nullopt)) {
        folderNotFound();
        return;
    }
    if (!listingWanted()) return;
    isBusy_ = true;
    updateRightBarButtonItem();
    sendListing(next);
}

void BLCloudListController::folderNotFound() {
    // A list already closed has no one to tell.
    if (!listingWanted()) return;
    showNotice(title(), "This folder cannot be found. It may have been moved, renamed or deleted.");
    showParent();
}

void BLCloudListController::showParent() {
    auto* navigation = navigationController();
    if (!navigation || fullPath_ == "/") return;
    const auto& stack = navigation->stack();
    auto at = std::find_if(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
    if (at == stack.end() || at == stack.begin()) return;
    // Its rows stay as they were (none on a fresh screen) when the folder
    // above is not the screen below it.
    auto* parent = dynamic_cast<BLCloudListController*>(std::prev(at)->get());
    if (parent && parent->fullPath() == foundation::deletingLastPathComponent(fullPath_))
        navigation->popToViewControllerAnimated(parent, true);
}

void BLCloudListController::showNotice(const std::string& title, const std::string& message) const {
    uikit::UIAlertView::create(title, message, Value(), localizedWord(WordSource::UIKit, "Cancel"))->show();
}

void BLCloudListController::reloadTable() {
    // A list whose view never loaded has no table to show its rows yet.
    if (isViewLoaded()) tableView()->reloadData();
}

void BLCloudListController::updateContentsFromTo(const Value& stored, const Value& listing) {
    auto* next = listing.as<NSArray>();
    if (next && hasService(service_)) {
        std::vector<NamedID> staleWithIDs;
        removeCachedFiles(staleRevisions(static_cast<int>(service_), account_.get(), fullPath_, stored.as<NSArray>(),
                                         *next, &staleWithIDs),
                          staleWithIDs);
    }
    rebuildRows(next);
}

void BLCloudListController::removeCachedFiles(const std::vector<std::string>& names,
                                              const std::vector<NamedID>& withIDs) {
    std::vector<std::string> paths;
    for (const std::string& name : names)
        if (auto path = cacheFilePath(name)) paths.push_back(*path);
    for (const NamedID& file : withIDs)
        if (auto path = cacheFilePath(file.name, file.id)) paths.push_back(*path);
    for (const std::string& path : paths) {
        objc::sendClass("LFClient", "removeItemAtPath:error:", path, nullptr);
        // Bytes of the old version must not be resumed into the new one.
        objc::sendClass("LFClient", "removeItemAtPath:error:", BLCloudDownload::partialPathFor(path), nullptr);
    }
}

void BLCloudListController::rebuildRows(const NSArray* listing) {
    folderContents_.clear();
    if (!listing) return;
    // A stored listing held compactly stays so, and no record of it is
    // made: a row reads the fields of its entry where they are kept.
    folderContents_.reserve(listing->count());
    listing->forEachElement([this](const Value* made, const foundation::ArrayStore* store, std::size_t i) {
        if (made) {
            folderContents_.push_back(BLCloudEntry::create(*made));
        } else {
            foundation::PlainField fields[foundation::ArrayStore::kMaxFields];
            folderContents_.push_back(BLCloudEntry::create(fields, store->fields(i, fields)));
        }
        return true;
    });
    keepFoldersOnly();
}

}  // namespace bl

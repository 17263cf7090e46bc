// The folder list's listing engine: asking for every page of the folder's
// listing, the reply, the stored listing and the rows, stale cached files.
#include "cloud/list_controller.h"

#include "cloud/cloud_download.h"
#include "cloud/http_error.h"
#include "cloud/listing.h"
#include "cloud/token_refresh.h"
#include "foundation/http/url_connection.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

std::string BLCloudListController::accountToken() const {
    return account_ ? account_->objectForKey("token").str() : std::string();
}

BLCloudListController::SentWith BLCloudListController::sentWith() const {
    return {accountToken(), endedTokenRefreshes()};
}

std::string BLCloudListController::identifierForFilename(const Value& name) const {
    if (!hasService(service_)) return {};
    std::optional<std::string_view> item;
    if (name.isString()) item = name.str();
    return bl::identifierForFilename(static_cast<int>(service_), account_.get(), fullPath_, item);
}

void BLCloudListController::configureRequest(const Value& request) const {
    if (auto* r = request.as<foundation::NSMutableURLRequest>())
        r->addValueForHTTPHeaderField("Bearer " + accountToken(), "Authorization");
}

void BLCloudListController::refresh() {
    assertMainThread("refresh");
    if (!hasService(service_) || !account_) return;
    isBusy_ = true;
    deselectAll();
    updateRightBarButtonItem();
    if (!account_->objectForKey("items").as<NSDictionary>())
        account_->setObjectForKey(Value(NSDictionary::create()), "items");
    auto reader = std::make_shared<BLListingReader>(static_cast<int>(service_), account_, fullPath_);
    sendPage(reader, reader->firstAddress());
}

void BLCloudListController::sendPage(const std::shared_ptr<BLListingReader>& reader, const std::string& address) {
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(address));
    configureRequest(Value(request));
    // The pending reply keeps the list alive, on screen or not.
    Ref<BLCloudListController> self(this);
    foundation::NSURLConnection::sendAsynchronousRequest(
        request, [self, reader, sent = sentWith()](const Ref<foundation::NSHTTPURLResponse>& response,
                                                   const Ref<foundation::NSData>& data,
                                                   const Ref<foundation::NSError>& error) {
            const long status = foundation::statusOf(response);
            static const std::string kNoBody;
            const std::string& body = data ? data->bytes() : kNoBody;
            if (status == 200)
                if (std::optional<std::string> next = reader->addPage(body)) {
                    self->sendPage(reader, *next);
                    return;
                }
            self->listingReplied(status, body, error.get(), *reader, sent);
        });
}

void BLCloudListController::listingReplied(long status, const std::string& body, const foundation::NSError* error,
                                           BLListingReader& reader, const SentWith& sent) {
    isBusy_ = false;
    updateRightBarButtonItem();
    if (status == 0 || status == 401) {
        Ref<BLCloudListController> self(this);
        if (replyFailed(status, body, error, [self] { self->refresh(); }, sent)) return;
    }
    isRetry_ = false;
    if (status == 304) {
        if (auto rows = notModifiedRows(account_.get(), fullPath_, folderContents_.size())) {
            rebuildRows(rows->get());
            reloadTable();
        }
        return;
    }
    if (status != 200) {
        showHTTPError(status, body);
        return;
    }
    Ref<NSArray> listing = reader.finish();
    std::vector<NamedID> staleWithIDs;
    removeCachedFiles(
        storeListing(static_cast<int>(service_), account_.get(), fullPath_, listing, reader.hash(), &staleWithIDs),
        staleWithIDs);
    rebuildRows(listing.get());
    reloadTable();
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
    // One record at a time: a stored listing held compactly stays so.
    const std::size_t n = listing->count();
    folderContents_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) folderContents_.push_back(BLCloudEntry::create(listing->objectAtIndex(i)));
}

}  // namespace bl

/*
 * Shows the results of a finished search as a table and lets the user open folders, download files
 * and hand chosen files to the browser's delegate. One row number indexes both the results and the
 * entries made from their records. A file's cache path ties the rest together: the selection is a
 * set of such paths, running downloads are looked up by them, and a finished download finds its
 * row by comparing them. A tap on a file therefore deselects it, cancels its download, selects the
 * cached copy or starts a download, and the finish notification completes the last case.
 */
#include "cloud/search_controller.h"

#include <algorithm>

#include "cloud/cache_name.h"
#include "cloud/cloud_download.h"
#include "cloud/cloud_table_cell.h"
#include "cloud/cloud_words.h"
#include "cloud/http_error.h"
#include "cloud/list_controller.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "cloud/url_text.h"
#include "foundation/notification_center.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controllers/ui_navigation_controller.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

namespace {

// Null for a value that is no notification and for one whose object is another kind of thing;
// downloadDidFinish then does nothing.
BLCloudDownload* downloadOf(const Value& notification) {
    auto* n = notification.as<foundation::NSNotification>();
    return n ? dynamic_cast<BLCloudDownload*>(n->object()) : nullptr;
}

}  // namespace

Ref<BLCloudSearchController> BLCloudSearchController::create(long svc, Ref<NSDictionary> account, std::string query,
                                                             std::vector<BLSearchResult> results) {
    auto c = objc::make<BLCloudSearchController>();
    c->service_ = svc;
    c->account_ = std::move(account);
    c->query_ = std::move(query);
    c->results_ = std::move(results);
    // Reads the member, as the parameter was moved from just above. Entries are pushed in the
    // order of the results, one for each, and the row methods rely on these equal positions.
    for (const BLSearchResult& r : c->results_) c->entries_.push_back(BLCloudEntry::create(Value(r.record)));
    c->setTitle(c->query_);
    c->highlightColor_ = uikit::UIColor::colorWithRedGreenBlueAlpha(1.0, 1.0, 0.6, 1.0);
    c->doneItem_ = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemDone, Value(c.get()),
                                                        "selectItems");
    // The null object asks for the finish of every download, not only those started here;
    // downloadDidFinish sorts out the ones that belong to a row.
    foundation::NSNotificationCenter::defaultCenter()->addObserverSelectorNameObject(
        c.get(), objc::sel_registerName("downloadDidFinish:"), BLCloudDownloadDidFinishNotification, nullptr);
    return c;
}

BLCloudSearchController::~BLCloudSearchController() {
    // Pairs with the registration in create, so that no finish notification is sent to a destroyed
    // controller.
    foundation::NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// Looked up at each use rather than stored. The navigation controller around this list is the one
// asked for the cache root, for navigation to a folder and for the action delegate.
Value BLCloudSearchController::cloudController() const {
    return Value(static_cast<objc::Object*>(navigationController()));
}

void BLCloudSearchController::viewDidLoad() {
    uikit::UITableViewController::viewDidLoad();
    tableView()->setDataSource(Value(this));
    tableView()->setDelegate(Value(this));
    // The browser's toolbar, as under a folder list.
    setToolbarItems(BLCloudListController::browserToolbarItems(cloudController()));
}

// Gives root/folder/file, or root/folder/item/file where the name alone would not tell two files
// apart. There is no path for a row out of range, a result whose folder is unknown or a missing
// cache root, and such a row can be neither downloaded nor selected.
std::optional<std::string> BLCloudSearchController::cachePathOf(std::size_t row) const {
    if (row >= results_.size() || results_[row].folderPath.empty()) return std::nullopt;
    Value root = objc::send(cloudController(), "cacheRoot");
    if (!root.isString() || root.str().empty()) return std::nullopt;
    const BLSearchResult& r = results_[row];
    const std::string folder = root.str() + "/" + cacheFolderName(r.folderPath) + "/";
    // The cache file the folder's own list gives the file: in a folder of
    // its id when its stored listing shows the name shared. Two results of
    // one name in one folder are two files even where no listing says so.
    if (!r.id.empty()) {
        // r refers into results_, so comparing addresses leaves out the row itself but not its
        // namesakes. With ids 1 and 2 for two files a.txt in /Docs, each finds the other and both
        // get a folder of their id; with one shared path, selecting one would mark both.
        const bool sharedAmongResults = std::any_of(results_.begin(), results_.end(), [&](const BLSearchResult& o) {
            return &o != &r && o.folderPath == r.folderPath && o.name == r.name;
        });
        // The stored listing is fetched only when the results themselves have not settled the
        // question.
        Ref<NSArray> listing = sharedAmongResults ? nullptr : storedListing(account_.get(), r.folderPath);
        if (sharedAmongResults || (listing && !fileRevision(*listing, r.name, r.id).isNil()))
            return folder + cacheItemFolderName(r.id) + "/" + cacheFileName(r.name);
    }
    return folder + cacheFileName(r.name);
}

BLDownloadChecksum BLCloudSearchController::checksumOf(std::size_t row) const {
    // As a folder list does: only a revision that is a digest proves the bytes.
    const ServiceIdentity* identity = serviceIdentity(static_cast<int>(service_));
    // The revision is the fourth element of the record, so a shorter record must be turned away
    // before index 3 is read. An empty checksum is returned wherever there is no digest to compare
    // with. The row itself is not checked here; the caller must pass a valid one.
    if (!identity || !identity->has(kRevisionIsSHA1) || results_[row].record->count() < 4) return {};
    Value revision = results_[row].record->objectAtIndex(3);
    if (!revision.isString() || revision.str().empty()) return {};
    return {BLDownloadChecksum::Kind::SHA1, revision.str()};
}

// Because of the extra row, a row number does not prove that a result exists: row 0 is asked for
// with no results too. The cell and tap methods therefore compare with the size of results_
// themselves.
long BLCloudSearchController::tableViewNumberOfRowsInSection(const Value&, long) {
    // The one row of an empty search says so.
    return results_.empty() ? 1 : static_cast<long>(results_.size());
}

Ref<uikit::UITableViewCell> BLCloudSearchController::tableViewCellForRowAtIndexPath(
    const Value& table, const Ref<uikit::NSIndexPath>& path) {
    Ref<uikit::UITableViewCell> cell;
    // The cell may have served another row before, so the highlight and the progress below are set
    // in both directions, on and off, and not only when they apply.
    if (auto* t = table.as<uikit::UITableView>()) cell = t->dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = BLCloudTableCell::create("Cell");
    const long row = path ? path->row() : -1;
    if (results_.empty()) {
        cell->textLabel()->setText(localizedWord(WordSource::UIKit, "No Results"));
        if (auto* detail = cell->detailTextLabel()) detail->setText("");
        cell->setAccessoryType(uikit::UITableViewCellAccessoryNone);
        cell->setSelectionStyle(uikit::UITableViewCellSelectionStyleNone);
        return cell;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= results_.size()) return cell;
    const std::size_t i = static_cast<std::size_t>(row);
    // Must come before the folder is added: the entry fills in the cell's texts, and the lines
    // below append to the detail text it left. A detail of "X" for a file in /Docs becomes "X  in
    // /Docs"; in the root folder the service's name stands in place of "/", and an unknown folder
    // shows as "?".
    objc::send(entries_[i], "updateCell:", cell);
    const std::string& folder = results_[i].folderPath;
    const std::string where = folder.empty()  ? std::string("?")
                              : folder == "/" ? bl::service[static_cast<std::size_t>(service_)].name
                                              : folder;
    if (auto* detail = cell->detailTextLabel()) detail->setText(detail->text() + "  in " + where);
    // Directories get no path, and so neither a highlight nor a progress bar.
    std::optional<std::string> cached = entries_[i]->isDir() ? std::nullopt : cachePathOf(i);
    const bool on = cached && selected_.count(*cached);
    if (cell->backgroundView()) cell->backgroundView()->setBackgroundColor(on ? highlightColor_ : nullptr);
    if (auto* r = dynamic_cast<BLCloudTableCell*>(cell.get())) {
        BLCloudDownload* running = cached ? registeredDownload(*cached) : nullptr;
        if (running) r->setProgress(running->progressFraction());
        else r->hideProgress();
    }
    return cell;
}

// Picks the address in order of preference: the entry's own URI, then the service's template
// filled with the escaped path where the service has no id key, then the template filled with the
// id. Null when none of them applies, which the tap method reports to the user.
Ref<foundation::NSMutableURLRequest> BLCloudSearchController::contentRequest(std::size_t row) const {
    const BLSearchResult& r = results_[row];
    const BLCloudService& d = bl::service[static_cast<std::size_t>(service_)];
    std::string address;
    if (Value uri = entries_[row]->fileURI(); uri.isString()) address = uri.str();
    else if (d.downloadURLFormat && !d.idKey)
        address = fillTemplate(*d.downloadURLFormat, {Value(escapePath(itemPath(r.folderPath, r.name)))});
    else if (d.downloadURLFormat && !r.id.empty()) address = fillTemplate(*d.downloadURLFormat, {Value(r.id)});
    if (address.empty()) return nullptr;
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(address));
    const std::string token = account_ ? account_->objectForKey("token").str() : std::string();
    request->addValueForHTTPHeaderField("Bearer " + token, "Authorization");
    return request;
}

uikit::UITableViewCell* BLCloudSearchController::cellOfRow(std::size_t row) const {
    // A download may finish before this list was ever shown; asking for the table then would load
    // the view just to update a cell. Callers must expect null.
    if (!isViewLoaded()) return nullptr;
    auto path = uikit::NSIndexPath::create(static_cast<long>(row), 0);
    return const_cast<BLCloudSearchController*>(this)->tableView()->cellForRowAtIndexPath(path.get());
}

void BLCloudSearchController::tableViewDidSelectRowAtIndexPath(const Value& table,
                                                               const Ref<uikit::NSIndexPath>& path) {
    if (auto* t = table.as<uikit::UITableView>(); t && path) t->deselectRowAtIndexPathAnimated(path.get(), false);
    if (!path || path->row() < 0 || static_cast<std::size_t>(path->row()) >= results_.size()) return;
    const std::size_t row = static_cast<std::size_t>(path->row());
    const BLSearchResult& r = results_[row];
    if (r.folder) {
        // A folder whose parent is unknown has no path to go to, so the tap ends here.
        if (!r.folderPath.empty())
            objc::send(cloudController(), "navigateToPath:animated:", itemPath(r.folderPath, r.name), true);
        return;
    }
    std::optional<std::string> cached = cachePathOf(row);
    if (!cached) return;
    uikit::UITableViewCell* cell = cellOfRow(row);
    // erase tells whether the path was there, so one call both tests and removes it. A second tap
    // on a selected file ends here and leaves the cached file alone.
    if (selected_.erase(*cached)) {
        if (cell && cell->backgroundView()) cell->backgroundView()->setBackgroundColor(nullptr);
        updateRightBarButtonItem();
        return;
    }
    // Asked before looking for the file, so that a tap during a download cancels it whatever is on
    // disk. The Ref keeps the download alive through the call, even if cancelling drops other
    // references to it.
    if (Ref<BLCloudDownload> running(registeredDownload(*cached)); running) {
        running->cancelByUser();
        return;
    }
    // A file already in the cache is selected at once, without a request.
    if (objc::sendClass("LFClient", "fileExistsAtPath:", *cached).toBool()) {
        selected_.insert(*cached);
        if (cell && cell->backgroundView()) cell->backgroundView()->setBackgroundColor(highlightColor_);
        updateRightBarButtonItem();
        return;
    }
    Ref<foundation::NSMutableURLRequest> request = contentRequest(row);
    if (!request) {
        uikit::UIAlertView::create(r.name, "This file cannot be downloaded.", Value(),
                                   localizedWord(WordSource::UIKit, "Cancel"))
            ->show();
        return;
    }
    // Shown before the download is created, which is why the failure branch below has to hide it
    // again.
    if (auto* c = dynamic_cast<BLCloudTableCell*>(cell)) c->setProgress(0);
    Ref<objc::Object> error;
    Ref<BLCloudDownload> download = BLCloudDownload::create(request, *cached, &error,
                                                            {checksumOf(row), listedSize(*entries_[row])});
    if (!download) {
        if (auto* c = dynamic_cast<BLCloudTableCell*>(cell)) c->hideProgress();
        if (error) objc::send(error, "showAlert");
        return;
    }
    // The full path set here is the folder's alone; the name goes in separately. No reference is
    // kept in this controller: later taps and redraws find the download again by its cache path.
    download->setFullPath(r.folderPath);
    download->setFileName(r.name);
}

void BLCloudSearchController::downloadDidFinish(const Value& notification) {
    Ref<BLCloudDownload> download(downloadOf(notification));
    if (!download) return;
    for (std::size_t row = 0; row < results_.size(); ++row) {
        // A row without a cache path never matches, since an empty optional differs from every
        // string. The first matching row ends the search, and a download of no row here falls out
        // of the loop unnoticed.
        if (results_[row].folder || cachePathOf(row) != download->downloadPath()) continue;
        uikit::UITableViewCell* cell = cellOfRow(row);
        if (auto* c = dynamic_cast<BLCloudTableCell*>(cell)) c->hideProgress();
        if (download->didSucceed()) {
            // The selection is updated even when the row has no cell at the moment;
            // tableViewCellForRowAtIndexPath then draws the highlight from selected_ when the row
            // next appears.
            selected_.insert(download->downloadPath());
            if (cell && cell->backgroundView()) cell->backgroundView()->setBackgroundColor(highlightColor_);
            updateRightBarButtonItem();
        } else if (download->shouldRetry()) {
            // The token was refused: the search list renews it when the
            // search is run again.
            showHTTPError(401, {});
        }
        return;
    }
}

// Has to be called after each change of selected_, as nothing else ties the button to it: the Done
// item is there exactly while something is selected.
void BLCloudSearchController::updateRightBarButtonItem() {
    navigationItem()->setRightBarButtonItem(selected_.empty() ? nullptr : doneItem_);
}

void BLCloudSearchController::selectItems() {
    Value controller = cloudController();
    auto paths = NSArray::create();
    for (const std::string& path : selected_) paths->addObject(Value(path));
    // The delegate is given the navigation controller as the sender, not this list.
    objc::send(objc::send(controller, "actionDelegate"), "cloudController:didSelectItemsAtPaths:", controller, paths);
}

// Makes the methods reachable by selector. The names must match those used elsewhere as strings:
// "selectItems" for the Done item and "downloadDidFinish:" for the observer, both set in create,
// and the table's data source and delegate calls.
void registerCloudSearchClass() {
    using S = BLCloudSearchController;
    objc::ClassBuilder<S>("BLCloudSearchController", "UITableViewController")
        .method<&S::viewDidLoad>("viewDidLoad")
        .method<&S::tableViewNumberOfRowsInSection>("tableView:numberOfRowsInSection:")
        .method<&S::tableViewCellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:")
        .method<&S::tableViewDidSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:")
        .method<&S::selectItems>("selectItems")
        .method<&S::downloadDidFinish>("downloadDidFinish:");
}

}  // namespace bl

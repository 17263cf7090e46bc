#include "cloud/list_controller.h"

#include <cassert>

#include "cloud/cache_name.h"
#include "cloud/cloud_words.h"
#include "cloud/http_error.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "cloud/token_refresh.h"
#include "foundation/http/url_connection.h"
#include "foundation/notification_center.h"
#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "uikit/controllers/ui_navigation_controller.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

namespace {

constexpr const char* kDownloadDidChange = "BLCloudDownloadDidChange";
constexpr const char* kDownloadDidFinish = "BLCloudDownloadDidFinish";

bool validService(long svc) { return svc >= 0 && svc < kServiceCount; }

void assertMainThread() {
    assert(foundation::RunLoop::main().isMainThread() && "folder list off the main thread");
}

}  // namespace

Ref<BLCloudListController> BLCloudListController::create(long svc, Ref<NSDictionary> account, std::string path) {
    auto list = objc::make<BLCloudListController>();
    list->initWithServiceAccountPath(svc, account, path);
    return list;
}

void BLCloudListController::initWithServiceAccountPath(long svc, const Ref<NSDictionary>& account,
                                                       const std::string& path) {
    initWithStyle(uikit::UITableViewStylePlain);
    service_ = svc;
    account_ = account;
    fullPath_ = path;
    folderContents_.clear();
    selectedNames_.clear();
    highlightColor_ = uikit::UIColor::colorWithRedGreenBlueAlpha(1.0, 1.0, 0.6, 1.0);
    doneItem_ = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemDone, Value(this), "selectItems");
    refreshItem_ = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemRefresh, Value(this), "refresh");
    refreshItem_->setStyle(uikit::UIBarButtonItemStyleBordered);
    if (path == "/") setTitle(validService(svc) ? bl::service[static_cast<std::size_t>(svc)].name : std::string());
    else setTitle(foundation::lastPathComponent(path));
    auto* center = foundation::NSNotificationCenter::defaultCenter();
    center->removeObserver(this);
    center->addObserverSelectorNameObject(this, objc::sel_registerName("downloadDidChange:"), kDownloadDidChange,
                                          nullptr);
    center->addObserverSelectorNameObject(this, objc::sel_registerName("downloadDidFinish:"), kDownloadDidFinish,
                                          nullptr);
}

BLCloudListController::~BLCloudListController() {
    foundation::NSNotificationCenter::defaultCenter()->removeObserver(this);
}

Value BLCloudListController::cloudController() const {
    return Value(static_cast<objc::Object*>(navigationController()));
}

std::optional<std::string> BLCloudListController::cacheFilePath(std::string_view name) const {
    if (cachePath_.empty()) return std::nullopt;
    return cachePath_ + "/" + cacheFileName(name);
}

void BLCloudListController::viewDidLoad() {
    uikit::UITableViewController::viewDidLoad();
    tableView()->setDataSource(Value(this));
    Value controller = cloudController();
    std::vector<Ref<uikit::UIBarButtonItem>> items;
    for (const char* which : {"dismissItem", "infoItem", "historyItem"}) {
        auto item = objc::send(controller, which).ref<uikit::UIBarButtonItem>();
        if (!item) continue;
        if (!items.empty())
            items.push_back(uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemFlexibleSpace, Value(), ""));
        items.push_back(item);
    }
    setToolbarItems(uikit::barItemsToValue(items));
    Value root = objc::send(controller, "cacheRoot");
    // Without a cache root nothing is cached, and no path is made that
    // could land anywhere else.
    if (root.isString() && !root.str().empty()) cachePath_ = root.str() + "/" + cacheFolderName(fullPath_);
    refresh();
}

void BLCloudListController::viewWillDisappear(bool animated) {
    uikit::UITableViewController::viewWillDisappear(animated);
    deselectAll();
    updateRightBarButtonItem();
}

bool BLCloudListController::shouldAutorotateToInterfaceOrientation(long orientation) {
    Value controller = cloudController();
    // A navigation controller that asks its top controller would ask back.
    if (controller.isNil() || askingRotation_)
        return uikit::UITableViewController::shouldAutorotateToInterfaceOrientation(orientation);
    askingRotation_ = true;
    bool answer = objc::send(controller, "shouldAutorotateToInterfaceOrientation:", orientation).toBool();
    askingRotation_ = false;
    return answer;
}

long BLCloudListController::tableViewNumberOfRowsInSection(const Value&, long) {
    return static_cast<long>(folderContents_.size());
}

Ref<uikit::UITableViewCell> BLCloudListController::tableViewCellForRowAtIndexPath(const Value& table,
                                                                                 const Ref<uikit::NSIndexPath>& path) {
    Ref<uikit::UITableViewCell> cell;
    if (auto* t = table.as<uikit::UITableView>()) cell = t->dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = uikit::UITableViewCell::create(uikit::UITableViewCellStyleSubtitle, "Cell");
        // Its colour marks a selected row.
        cell->setBackgroundView(uikit::UIView::create(cell->bounds()));
    }
    if (!path || path->row() < 0 || static_cast<std::size_t>(path->row()) >= folderContents_.size()) return cell;
    const Ref<BLCloudEntry>& entry = folderContents_[static_cast<std::size_t>(path->row())];
    objc::send(entry, "updateCell:", cell);
    // A reused cell may come from a selected file row.
    setRowHighlighted(cell.get(), !entry->isDir() && selectedNames_.count(entry->displayName()) > 0);
    return cell;
}

void BLCloudListController::tableViewDidSelectRowAtIndexPath(const Value& table, const Ref<uikit::NSIndexPath>& path) {
    auto* t = table.as<uikit::UITableView>();
    if (t && path) t->deselectRowAtIndexPathAnimated(path.get(), false);
    if (isBusy_ || !path || path->row() < 0 || static_cast<std::size_t>(path->row()) >= folderContents_.size())
        return;
    Ref<BLCloudEntry> entry = folderContents_[static_cast<std::size_t>(path->row())];
    const std::string name = entry->displayName();
    if (entry->isDir()) {
        auto child = create(service_, account_, itemPath(fullPath_, name));
        objc::send(cloudController(), "pushViewController:animated:", child, true);
        return;
    }
    uikit::UITableViewCell* cell = t ? t->cellForRowAtIndexPath(path.get()) : nullptr;
    if (selectedNames_.erase(name)) {
        updateRightBarButtonItem();
        setRowHighlighted(cell, false);
        return;
    }
    // A file already in the cache is selected at once; downloading the
    // others arrives later.
    std::optional<std::string> cached = cacheFilePath(name);
    if (cached && objc::sendClass("LFClient", "fileExistsAtPath:", *cached).toBool()) {
        selectedNames_.insert(name);
        updateRightBarButtonItem();
        setRowHighlighted(cell, true);
    }
}

void BLCloudListController::setRowHighlighted(uikit::UITableViewCell* cell, bool on) const {
    if (cell && cell->backgroundView()) cell->backgroundView()->setBackgroundColor(on ? highlightColor_ : nullptr);
}

void BLCloudListController::updateRightBarButtonItem() {
    const Ref<uikit::UIBarButtonItem>& item = selectedNames_.empty() ? refreshItem_ : doneItem_;
    if (!item) return;
    item->setEnabled(!isBusy_);
    navigationItem()->setRightBarButtonItem(item);
}

void BLCloudListController::deselectAll() {
    if (isViewLoaded())
        for (auto& [path, cell] : tableView()->visibleRows()) setRowHighlighted(cell.get(), false);
    selectedNames_.clear();
}

void BLCloudListController::selectItems() {
    Value controller = cloudController();
    auto paths = NSArray::create();
    for (const std::string& name : selectedNames_)
        if (auto path = cacheFilePath(name)) paths->addObject(Value(*path));
    objc::send(objc::send(controller, "actionDelegate"), "cloudController:didSelectItemsAtPaths:", controller, paths);
}

void BLCloudListController::downloadDidChange(const Value&) {}

void BLCloudListController::downloadDidFinish(const Value&) {}

// --- the listing engine ---

std::string BLCloudListController::accountToken() const {
    return account_ ? account_->objectForKey("token").str() : std::string();
}

std::string BLCloudListController::identifierForFilename(const Value& name) const {
    if (!validService(service_)) return {};
    std::optional<std::string_view> item;
    if (name.isString()) item = name.str();
    return bl::identifierForFilename(static_cast<int>(service_), account_.get(), fullPath_, item);
}

void BLCloudListController::configureRequest(const Value& request) const {
    if (auto* r = request.as<foundation::NSMutableURLRequest>())
        r->addValueForHTTPHeaderField("Bearer " + accountToken(), "Authorization");
}

void BLCloudListController::refresh() {
    assertMainThread();
    if (!validService(service_) || !account_) return;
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
        request, [self, reader, sentToken = accountToken()](const Ref<foundation::NSHTTPURLResponse>& response,
                                                            const Ref<foundation::NSData>& data,
                                                            const Ref<foundation::NSError>&) {
            const long status = foundation::statusOf(response);
            static const std::string kNoBody;
            const std::string& body = data ? data->bytes() : kNoBody;
            if (status == 200)
                if (std::optional<std::string> next = reader->addPage(body)) {
                    self->sendPage(reader, *next);
                    return;
                }
            self->listingReplied(status, body, *reader, sentToken);
        });
}

void BLCloudListController::listingReplied(long status, const std::string& body, BLListingReader& reader,
                                           const std::string& sentToken) {
    isBusy_ = false;
    updateRightBarButtonItem();
    if (status == 0) {
        Ref<BLCloudListController> self(this);
        if (retryRefused([self] { self->refresh(); }, sentToken)) return;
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
    removeCachedFiles(storeListing(static_cast<int>(service_), account_.get(), fullPath_, listing, reader.hash()));
    rebuildRows(listing.get());
    reloadTable();
}

void BLCloudListController::reloadTable() {
    // A list whose view never loaded has no table to show its rows yet.
    if (isViewLoaded()) tableView()->reloadData();
}

void BLCloudListController::updateContentsFromTo(const Value& stored, const Value& listing) {
    auto* next = listing.as<NSArray>();
    if (next && validService(service_))
        removeCachedFiles(
            staleRevisions(static_cast<int>(service_), account_.get(), fullPath_, stored.as<NSArray>(), *next));
    rebuildRows(next);
}

void BLCloudListController::removeCachedFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (auto path = cacheFilePath(name)) objc::sendClass("LFClient", "removeItemAtPath:error:", *path, nullptr);
}

void BLCloudListController::rebuildRows(const NSArray* listing) {
    folderContents_.clear();
    if (!listing) return;
    folderContents_.reserve(listing->count());
    for (const Value& record : listing->items()) folderContents_.push_back(BLCloudEntry::create(record));
}

// --- token renewal ---

bool BLCloudListController::retryRefused(const std::function<void()>& action, const std::string& sentToken) {
    // Renewed by another request of the account since this one was sent:
    // repeating it is enough, and a second refresh could spend a refresh
    // token that works only once.
    const std::string token = accountToken();
    if (!isRetry_ && !token.empty() && token != sentToken && !isRefreshingTokens(account_.get())) {
        isRetry_ = true;
        action();
        return true;
    }
    return retry(action);
}

bool BLCloudListController::retry(std::function<void()> action) {
    assertMainThread();
    if (isRetry_ || !validService(service_)) return false;
    Ref<BLCloudListController> self(this);
    bool waiting = awaitTokenRefresh(service_, account_, [self, action](const TokenAnswer& answer, bool first) {
        self->isBusy_ = false;
        self->updateRightBarButtonItem();
        if (answer.status != 200) {
            // Only the request that asked for the refresh reports it; the
            // others that waited end here.
            if (first) self->reportRefusedRefresh(answer.status, answer.body);
            return;
        }
        self->tokensRenewed(answer.tokens);
        self->isRetry_ = true;
        if (action) action();
    });
    if (!waiting) return false;
    isBusy_ = true;
    updateRightBarButtonItem();
    return true;
}

void BLCloudListController::tokensRenewed(const Ref<NSDictionary>& tokens) {
    if (!tokens || !account_) return;
    Value access = tokens->objectForKey("access_token");
    if (!access.isString()) return;
    // Every request that waited is told; the first one stores the tokens.
    if (accountToken() == access.str()) return;
    Value controller = cloudController();
    if (objc::respondsTo(controller, "service:saveTokens:"))
        objc::send(controller, "service:saveTokens:", service_, tokens);
    // Off the cloud controller (or with another account open there) the
    // record is renewed here, so that the repeated request uses the token.
    if (accountToken() != access.str()) {
        account_->setObjectForKey(access, "token");
        Value refreshToken = tokens->objectForKey("refresh_token");
        if (refreshToken.isString()) account_->setObjectForKey(refreshToken, "rtoken");
    }
}

void BLCloudListController::reportRefusedRefresh(long status, const std::string& body) {
    Value controller = cloudController();
    // Without an answer the refresh token may well be alive: signing in
    // again is offered only when the service refused it.
    if (status == 0 || !objc::respondsTo(controller, "signInAgainToService:")) {
        showHTTPError(status, body);
        return;
    }
    objc::WeakRef<objc::Object> weakController(controller.object());
    const long svc = service_;
    showHTTPErrorOffering(status, body, localizedWord(WordSource::StoreUI, "SIGN_IN"), [weakController, svc] {
        if (auto c = weakController.lock()) objc::send(c, "signInAgainToService:", svc);
    });
}

// --- registration ---

void registerCloudListClasses() {
    using L = BLCloudListController;
    registerCloudEntryClass();
    objc::ClassBuilder<L>("BLCloudListController", "UITableViewController")
        .method("initWithService:account:path:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    if (auto* l = dynamic_cast<L*>(self); l && a.size() >= 3)
                        l->initWithServiceAccountPath(a[0].toInt(), a[1].ref<NSDictionary>(), a[2].str());
                    return Value(self);
                })
        .method<&L::fullPath>("fullPath")
        .method<&L::viewDidLoad>("viewDidLoad")
        .method<&L::viewWillDisappear>("viewWillDisappear:")
        .method<&L::shouldAutorotateToInterfaceOrientation>("shouldAutorotateToInterfaceOrientation:")
        .method<&L::tableViewNumberOfRowsInSection>("tableView:numberOfRowsInSection:")
        .method<&L::tableViewCellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:")
        .method<&L::tableViewDidSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:")
        .method<&L::updateRightBarButtonItem>("updateRightBarButtonItem")
        .method<&L::deselectAll>("deselectAll")
        .method<&L::selectItems>("selectItems")
        .method<&L::refresh>("refresh")
        .method<&L::identifierForFilename>("identifierForFilename:")
        .method<&L::configureRequest>("configureRequest:")
        .method<&L::updateContentsFromTo>("updateContentsFrom:to:")
        .method("retry:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    auto* l = dynamic_cast<L*>(self);
                    if (!l) return Value(false);
                    // A callable given through the runtime answers `invoke`.
                    Value action = a.empty() ? Value() : a[0];
                    return Value(l->retry([action] { objc::send(action, "invoke"); }));
                })
        .method<&L::downloadDidChange>("downloadDidChange:")
        .method<&L::downloadDidFinish>("downloadDidFinish:");
}

}  // namespace bl

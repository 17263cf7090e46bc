/*
 * Sets up the table screen of one folder, keeps its selection and its right bar button in step,
 * and publishes the class to the Objective-C runtime. Initialisation stores the account and path
 * and begins observing downloads; viewDidLoad later works out the cache folder, which needs the
 * navigation controller, and starts the first refresh. Selected rows are held as string keys made
 * by selectionKey, and selectItems takes those keys apart again to hand cache paths to the action
 * delegate. The selection and the busy flag decide which bar button shows and whether it is
 * enabled.
 */
#include "cloud/list_controller.h"

#include "cloud/cache_name.h"
#include "cloud/cloud_table_cell.h"
#include "cloud/listing.h"
#include "cloud/service.h"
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

// The range check to make before indexing the service table: the index is cast to an unsigned type
// there, so -1 would turn into a huge offset.
bool BLCloudListController::hasService(long svc) { return svc >= 0 && svc < kServiceCount; }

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
    // The root has no last component to show, so it takes the service's name, or an empty title
    // for a number outside the table. A path such as "/a/b" is titled "b".
    if (path == "/") setTitle(hasService(svc) ? bl::service[static_cast<std::size_t>(svc)].name : std::string());
    else setTitle(foundation::lastPathComponent(path));
    auto* center = foundation::NSNotificationCenter::defaultCenter();
    // Drops registrations left by an earlier initialisation of the same object; otherwise each
    // download notification would be handled twice.
    center->removeObserver(this);
    center->addObserverSelectorNameObject(this, objc::sel_registerName("downloadDidChange:"),
                                          BLCloudDownloadDidChangeNotification, nullptr);
    center->addObserverSelectorNameObject(this, objc::sel_registerName("downloadDidFinish:"),
                                          BLCloudDownloadDidFinishNotification, nullptr);
}

BLCloudListController::~BLCloudListController() {
    // The center was given this object's address, so the registration must end before the object
    // does.
    foundation::NSNotificationCenter::defaultCenter()->removeObserver(this);
}

Value BLCloudListController::cloudController() const {
    return Value(static_cast<objc::Object*>(navigationController()));
}

// An empty id gives cache folder / file name; otherwise a folder made from the id goes in between,
// which keeps two files of the same name apart. Callers must be ready for none, as cachePath_
// stays empty without a cache root.
std::optional<std::string> BLCloudListController::cacheFilePath(std::string_view name, std::string_view id) const {
    if (cachePath_.empty()) return std::nullopt;
    if (id.empty()) return cachePath_ + "/" + cacheFileName(name);
    return cachePath_ + "/" + cacheItemFolderName(id) + "/" + cacheFileName(name);
}

std::string BLCloudListController::selectionKey(const BLCloudEntry& entry) {
    // Listed names hold no NUL: the key of a file that carries its id is no
    // other file's name.
    if (entry.identifier().empty()) return entry.displayName();
    // The NUL is appended as a char; written as the literal "\0" it would be an empty C string and
    // add nothing. selectItems splits the key at this NUL.
    return entry.displayName() + '\0' + entry.identifier();
}

// Items the controller does not supply are skipped, and a flexible space goes only between two
// that are present: three items make five entries, two make three.
Value BLCloudListController::browserToolbarItems(const Value& controller) {
    std::vector<Ref<uikit::UIBarButtonItem>> items;
    for (const char* which : {"dismissItem", "infoItem", "historyItem"}) {
        auto item = objc::send(controller, which).ref<uikit::UIBarButtonItem>();
        if (!item) continue;
        if (!items.empty())
            items.push_back(
                uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemFlexibleSpace, Value(), ""));
        items.push_back(item);
    }
    return uikit::barItemsToValue(items);
}

void BLCloudListController::viewDidLoad() {
    uikit::UITableViewController::viewDidLoad();
    tableView()->setDataSource(Value(this));
    Value controller = cloudController();
    setToolbarItems(browserToolbarItems(controller));
    Value root = objc::send(controller, "cacheRoot");
    // Without a cache root nothing is cached, and no path is made that
    // could land anywhere else.
    if (root.isString() && !root.str().empty()) cachePath_ = root.str() + "/" + cacheFolderName(fullPath_);
    // The service's search finds files, which a folder choice never lists.
    if (!choosesFolder()) installSearchBar();
    // Does nothing in an ordinary browser. When a folder is being chosen, it puts "Save Here" in
    // the bar before the refresh begins.
    keepFoldersOnly();
    refresh();
}

void BLCloudListController::viewWillDisappear(bool animated) {
    uikit::UITableViewController::viewWillDisappear(animated);
    // The selection is emptied first because the next call picks the button by it; in the other
    // order Done would stay up with nothing selected.
    deselectAll();
    updateRightBarButtonItem();
}

bool BLCloudListController::shouldAutorotateToInterfaceOrientation(long orientation) {
    Value controller = cloudController();
    // A navigation controller that asks its top controller would ask back.
    if (controller.isNil() || askingRotation_)
        return uikit::UITableViewController::shouldAutorotateToInterfaceOrientation(orientation);
    // While this is set, a nested question takes the base class's branch above, so the asking
    // stops after one round.
    askingRotation_ = true;
    bool answer = objc::send(controller, "shouldAutorotateToInterfaceOrientation:", orientation).toBool();
    askingRotation_ = false;
    return answer;
}

long BLCloudListController::tableViewNumberOfRowsInSection(const Value&, long) {
    return static_cast<long>(folderContents_.size());
}

// A null cell or one without a background view is left alone. Turning the highlight off sets a
// null colour.
void BLCloudListController::setRowHighlighted(uikit::UITableViewCell* cell, bool on) const {
    if (cell && cell->backgroundView()) cell->backgroundView()->setBackgroundColor(on ? highlightColor_ : nullptr);
}

// Reads the selection and the busy flag as they stand, so call it again after changing either one.
void BLCloudListController::updateRightBarButtonItem() {
    if (choosesFolder()) {
        showSaveHereItem();
        return;
    }
    // Done for a selection, Refresh for none. The item is still null if the list was never
    // initialised, hence the check below.
    const Ref<uikit::UIBarButtonItem>& item = selectedNames_.empty() ? refreshItem_ : doneItem_;
    if (!item) return;
    item->setEnabled(!isBusy_);
    navigationItem()->setRightBarButtonItem(item);
}

// Repaints just the visible rows, and none before the view has loaded, but empties the whole
// selection in either case. The bar button is not updated here; that is left to the caller.
void BLCloudListController::deselectAll() {
    if (isViewLoaded())
        for (auto& [path, cell] : tableView()->visibleRows()) setRowHighlighted(cell.get(), false);
    selectedNames_.clear();
}

// Turns each key back into a cache path: "a.txt", NUL, "7" becomes name "a.txt" and id "7", while
// a key without a NUL is a name alone. Paths follow the set's sorted order, not the order in which
// rows were tapped. The selection itself is left as it is.
void BLCloudListController::selectItems() {
    Value controller = cloudController();
    auto paths = NSArray::create();
    for (const std::string& key : selectedNames_) {
        const std::size_t nul = key.find('\0');
        auto path = nul == std::string::npos ? cacheFilePath(key)
                                             : cacheFilePath(std::string_view(key).substr(0, nul), key.substr(nul + 1));
        // Without a cache folder no key has a path; the delegate is then still messaged, with an
        // empty array.
        if (path) paths->addObject(Value(*path));
    }
    objc::send(objc::send(controller, "actionDelegate"), "cloudController:didSelectItemsAtPaths:", controller, paths);
}

// --- registration ---

void registerCloudListClasses() {
    using L = BLCloudListController;
    // The row and cell classes this list works with are registered along with it, so a caller
    // needs just this one function.
    registerCloudEntryClass();
    registerCloudTableCellClass();
    objc::ClassBuilder<L>("BLCloudListController", "UITableViewController")
        .method("initWithService:account:path:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    // With another kind of object or fewer than three arguments nothing is
                    // initialised, yet self is returned all the same, as an initialiser's caller
                    // expects.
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
        .method<&L::tableViewTitleForHeaderInSection>("tableView:titleForHeaderInSection:")
        .method<&L::updateRightBarButtonItem>("updateRightBarButtonItem")
        .method<&L::deselectAll>("deselectAll")
        .method<&L::selectItems>("selectItems")
        .method<&L::saveHere>("saveHere")
        .method<&L::refresh>("refresh")
        .method("identifierForFilename:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    auto* l = dynamic_cast<L*>(self);
                    // A missing argument counts as nil, which asks for the id of the folder
                    // itself.
                    std::optional<std::string> id = l ? l->identifierForFilename(a.empty() ? Value() : a[0])
                                                      : std::nullopt;
                    // No id is answered as nil, which keeps it distinct from an id that is an
                    // empty string.
                    return id ? Value(*id) : Value();
                })
        .method<&L::configureRequest>("configureRequest:")
        .method<&L::updateContentsFromTo>("updateContentsFrom:to:")
        .method("retry:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    auto* l = dynamic_cast<L*>(self);
                    if (!l) return Value(false);
                    // A callable given through the runtime answers `invoke`.
                    Value action = a.empty() ? Value() : a[0];
                    // The action is captured by copy: the renewal may finish after this call has
                    // returned, when a reference to the local would dangle.
                    return Value(l->retry([action] { objc::send(action, "invoke"); }));
                })
        .method<&L::downloadDidChange>("downloadDidChange:")
        .method<&L::downloadDidFinish>("downloadDidFinish:")
        .method<&L::searchBarSearchButtonClicked>("searchBarSearchButtonClicked:")
        .method("createContentRequest:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    auto* l = dynamic_cast<L*>(self);
                    // A missing argument and an entry without a content request both come back as
                    // nil or an empty reference, so senders must check before using the result.
                    return l && !a.empty() ? Value(l->createContentRequest(a[0])) : Value();
                })
        .method("cellForFilename:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    auto* l = dynamic_cast<L*>(self);
                    uikit::UITableViewCell* cell = l && !a.empty() ? l->cellForFilename(a[0].str()) : nullptr;
                    return Value(static_cast<objc::Object*>(cell));
                })
        .method<&L::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath>(
            "tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:")
        .method<&L::tableViewCanEditRowAtIndexPath>("tableView:canEditRowAtIndexPath:")
        .method<&L::tableViewCommitEditingStyleForRowAtIndexPath>("tableView:commitEditingStyle:forRowAtIndexPath:")
        .method<&L::handlePreviewGesture>("handlePreviewGesture:")
        .method<&L::loadRequestTitle>("loadRequest:title:");
}

}  // namespace bl

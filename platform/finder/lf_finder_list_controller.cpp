/*
 * Shows one folder of the browser as a table, with an optional prompt above it and a message when
 * the folder cannot be read. reload turns the folder into sorted entries, the table asks for cells
 * by row index into them, and a tap goes back to the browser, which opens a folder or toggles a
 * file. The browser owns the selection and the toolbar items; this screen only reads them, in
 * refreshChrome and when it draws a row.
 */
#include "finder/lf_finder_list_controller.h"

#include <algorithm>

#include "finder/lf_client.h"
#include "finder/lf_finder_controller.h"
#include "finder/lf_finder_table_cell.h"
#include "finder/lf_name_order.h"
#include "foundation/error.h"
#include "foundation/path_utils.h"
#include "objc/class_builder.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/tables/ui_table_view.h"
#include "uikit/views/ui_window.h"

namespace finder {

using namespace uikit;

namespace {
constexpr const char* kCellIdentifier = "LFFinderCell";
constexpr double kPromptHeight = 24;

bool isDirectoryType(const std::string& type) { return type == "NSFileTypeDirectory"; }
}  // namespace

void LFFinderFileEntry::loadData() {
    auto attrs = LFClient::attributesOfItemAtPathError(path_, nullptr);
    if (!attrs) {
        // Two nils still count as details, so an unreadable file is not queried again until reload
        // makes new entries.
        fDateFSize(Value(), Value());
        return;
    }
    // A folder's own size says nothing to a user.
    fDateFSize(attrs->objectForKey("NSFileModificationDate"), isDir_ ? Value() : attrs->objectForKey("NSFileSize"));
}

// The browser holds this screen on its stack, so the reference back is weak; a strong one would
// keep both alive.
LFFinderListController::LFFinderListController(LFFinderController* browser, std::string folder)
    : browser_(browser), folder_(std::move(folder)) {
    setTitle(folder_ == "/" ? std::string("/") : foundation::lastPathComponent(folder_));
}

long LFFinderListController::rowForName(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->displayName() == name) return static_cast<long>(i);
    return -1;
}

UITableView* LFFinderListController::tableView() {
    // Asking for the view makes loadView run if needed, which creates the table.
    view();
    return table_.get();
}

// Starts from nothing each time, so a folder that fails to list leaves an empty table and a
// message instead of old rows.
void LFFinderListController::reload() {
    entries_.clear();
    listingError_.clear();
    auto browser = browser_.lock();
    // Files are left out while the browser wants a folder; without a browser they are listed.
    bool files = !browser || browser->listsFiles();
    Ref<objc::Object> error;
    auto names = LFClient::contentsOfDirectoryAtPathError(folder_, &error);
    if (!names) {
        auto* e = dynamic_cast<foundation::NSError*>(error.get());
        listingError_ = e ? e->localizedDescription() : std::string("The folder cannot be read.");
    }
    std::vector<std::string> folders, others;
    if (names) {
        for (auto& v : names->items()) {
            const std::string& name = v.str();
            std::string path = foundation::appendingPathComponent(folder_, name);
            auto attrs = LFClient::attributesOfItemAtPathError(path, nullptr);
            std::string type = attrs ? attrs->objectForKey("NSFileType").str() : std::string();
            bool dir = isDirectoryType(type);
            // A link that leads to a folder (inside the device) is opened like one.
            if (type == "NSFileTypeSymbolicLink")
                dir = static_cast<bool>(LFClient::contentsOfDirectoryAtPathError(path, nullptr));
            if (dir) folders.push_back(name);
            else if (files) others.push_back(name);
        }
    }
    // Sorted separately and joined below, so a folder "z" stands above a file "a".
    sortNames(folders);
    sortNames(others);
    for (auto& n : folders)
        entries_.push_back(objc::make<LFFinderFileEntry>(n, true, foundation::appendingPathComponent(folder_, n)));
    for (auto& n : others)
        entries_.push_back(objc::make<LFFinderFileEntry>(n, false, foundation::appendingPathComponent(folder_, n)));
    // There is no table before loadView; a reload sent earlier only fills the entries.
    if (table_) {
        table_->reloadData();
        table_->layoutIfNeeded();
    }
    if (messageLabel_) {
        // Only a failed listing shows the message; a folder that is merely empty shows none.
        messageLabel_->setText(listingError_);
        messageLabel_->setHidden(listingError_.empty());
    }
}

void LFFinderListController::refreshChrome() {
    auto browser = browser_.lock();
    if (!browser) return;
    std::vector<Value> items;
    if (browser->cancelItem()) items.emplace_back(browser->cancelItem());
    // The stretching space pushes Cancel to the left edge and the confirm item to the right. Both
    // items are the browser's own, shared by its screens, so enabling one there takes effect here.
    items.emplace_back(UIBarButtonItem::createSystem(UIBarButtonSystemItemFlexibleSpace, Value(), ""));
    if (browser->confirmItem()) items.emplace_back(browser->confirmItem());
    setToolbarItems(foundation::NSArray::create(std::move(items)));
    if (promptLabel_) {
        promptLabel_->setText(browser->prompt());
        layoutPrompt();
    }
    // Rows out of sight need nothing, as they get their state when the table asks for their cells.
    if (table_)
        for (auto& [path, cell] : table_->visibleRows()) refreshRow(path->row());
}

void LFFinderListController::refreshRow(long row) {
    if (!table_ || row < 0 || row >= static_cast<long>(entries_.size())) return;
    auto path = NSIndexPath::create(row, 0);
    UITableViewCell* cell = table_->cellForRowAtIndexPath(path.get());
    // The row is scrolled out of sight, so there is no cell to update.
    if (!cell) return;
    auto& entry = entries_[static_cast<std::size_t>(row)];
    // The order matters: updateCell puts back the entry's own accessory, which removes an old
    // checkmark, and only then is a picked file marked.
    objc::send(entry, "updateCell:", cell);
    auto browser = browser_.lock();
    if (!entry->isDir() && browser && browser->isSelected(entry->path()))
        cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
}

// In a view of 320 by 460, a prompt takes the top 24, the table gets 436 below it and the message
// starts at 36. Without a prompt the table fills the view and the message starts at 12. Sizes are
// kept from going negative in a very small view.
void LFFinderListController::layoutPrompt() {
    if (!promptLabel_ || !table_ || !view_) return;
    CGRect b = view_->bounds();
    bool shown = !promptLabel_->text().empty();
    double top = shown ? kPromptHeight : 0;
    promptLabel_->setHidden(!shown);
    promptLabel_->setFrame({{8, 0}, {std::max(0.0, b.size.width - 16), kPromptHeight}});
    table_->setFrame({{0, top}, {b.size.width, std::max(0.0, b.size.height - top)}});
    if (messageLabel_) messageLabel_->setFrame({{8, top + 12}, {std::max(0.0, b.size.width - 16), 44}});
}

void LFFinderListController::loadView() {
    CGRect f = Screen::applicationFrame();
    auto v = UIView::create({{0, 0}, f.size});
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->setBackgroundColor(UIColor::whiteColor());

    table_ = UITableView::create({{0, 0}, f.size}, UITableViewStylePlain);
    table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table_->setRowHeight(52);
    table_->setDataSource(Value(static_cast<objc::Object*>(this)));
    table_->setDelegate(Value(static_cast<objc::Object*>(this)));
    v->addSubview(table_);

    promptLabel_ = UILabel::create();
    promptLabel_->setFont(UIFont::systemFontOfSize(13));
    promptLabel_->setTextAlignment(1);
    promptLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    v->addSubview(promptLabel_);

    messageLabel_ = UILabel::create();
    messageLabel_->setTextAlignment(1);
    messageLabel_->setNumberOfLines(2);
    messageLabel_->setTextColor(UIColor::grayColor());
    messageLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    messageLabel_->setHidden(true);
    // Added after the table and so drawn above it; the table would otherwise cover the message.
    v->addSubview(messageLabel_);

    // Must precede layoutPrompt, which does nothing while there is no view.
    setView(v);
    layoutPrompt();
    reload();
    // Spares the first viewWillAppear a second listing of the same folder; later appearances
    // reload.
    justListed_ = true;
    refreshChrome();
}

void LFFinderListController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // The folder may have changed while another screen was shown.
    if (!justListed_) reload();
    justListed_ = false;
    refreshChrome();
}

long LFFinderListController::numberOfSectionsInTableView(const Value&) { return 1; }

long LFFinderListController::tableViewNumberOfRowsInSection(const Value&, long section) {
    return section == 0 ? static_cast<long>(entries_.size()) : 0;
}

Value LFFinderListController::tableViewCellForRowAtIndexPath(const Value& table, const NSIndexPath* path) {
    auto* tv = table.as<UITableView>();
    // A row outside the entries gives nil instead of reading past their end.
    if (!tv || !path || path->row() < 0 || path->row() >= static_cast<long>(entries_.size())) return Value();
    Ref<UITableViewCell> cell = tv->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = LFFinderTableCell::create(kCellIdentifier);
    auto& entry = entries_[static_cast<std::size_t>(path->row())];
    // A reused cell still shows another row, so the entry rewrites it before the checkmark is
    // decided, as in refreshRow.
    objc::send(entry, "updateCell:", cell);
    auto browser = browser_.lock();
    if (!entry->isDir() && browser && browser->isSelected(entry->path()))
        cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
    return Value(cell);
}

void LFFinderListController::tableViewDidSelectRowAtIndexPath(const Value& table, const NSIndexPath* path) {
    auto* tv = table.as<UITableView>();
    // Clears the highlight at once, since being picked is shown by a checkmark instead.
    if (tv && path) tv->deselectRowAtIndexPathAnimated(path, true);
    auto browser = browser_.lock();
    if (!browser || !path || path->row() < 0 || path->row() >= static_cast<long>(entries_.size())) return;
    // A reference of its own, because a reload set off by the browser would empty the entries
    // while this one is in use.
    Ref<LFFinderFileEntry> entry = entries_[static_cast<std::size_t>(path->row())];
    if (entry->isDir()) {
        browser->openFolder(entry->path(), true);
    } else if (browser->listsFiles()) {
        browser->toggleSelection(entry->path());
        // toggleSelection updates only the confirm item, so the checkmark is redrawn here.
        refreshRow(path->row());
    }
}

void registerListClasses() {
    objc::ClassBuilder<LFFinderFileEntry>("LFFinderFileEntry", "LFFinderEntry")
        .method<&LFFinderFileEntry::loadData>("loadData");
    // The table knows this screen only as a plain object, so its data source and delegate methods
    // are registered under the selectors UIKit uses.
    objc::ClassBuilder<LFFinderListController>("LFFinderListController", "UIViewController")
        .method<&LFFinderListController::numberOfSectionsInTableView>("numberOfSectionsInTableView:")
        .method<&LFFinderListController::tableViewNumberOfRowsInSection>("tableView:numberOfRowsInSection:")
        .method<&LFFinderListController::tableViewCellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:")
        .method<&LFFinderListController::tableViewDidSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:")
        .method<&LFFinderListController::reload>("reload");
}

}  // namespace finder

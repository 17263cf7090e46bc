/*
 * Lists the photo library's items in a table and hands the chosen ones to the image picker. Each
 * appearance reloads the items, filtered by the media types the picker allows. With single
 * selection a tap finishes at once; with multiple selection taps toggle checkmarks and Done
 * delivers the records. The selection holds item numbers rather than rows, so it stays valid when
 * a reload shifts the rows.
 */
#include "uikit/pickers/library_screen.h"

#include <algorithm>
#include <cstdio>

#include "objc/class_builder.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/pickers/camera_screen.h"
#include "uikit/pickers/ui_image_picker_controller.h"

namespace uikit {

// Both buttons are made here rather than on view load, because reload and updateDone use done_
// even when no view is loaded.
PickerLibraryScreen::PickerLibraryScreen() {
    setTitle("Photos");
    Value self(static_cast<objc::Object*>(this));
    cancel_ = UIBarButtonItem::createSystem(UIBarButtonSystemItemCancel, self, "cancelPressed:");
    done_ = UIBarButtonItem::createSystem(UIBarButtonSystemItemDone, self, "donePressed:");
    navigationItem()->setLeftBarButtonItem(cancel_);
}

UIImagePickerController* PickerLibraryScreen::picker() const {
    return dynamic_cast<UIImagePickerController*>(navigationController());
}

// Reloading first means the base class sees the current items when it handles the appearance.
void PickerLibraryScreen::viewWillAppear(bool animated) {
    reload();
    UITableViewController::viewWillAppear(animated);
}

// If the library cannot be read, the error is printed and the list becomes empty, which also
// clears the selection. Without a picker no media type is filtered out.
void PickerLibraryScreen::reload() {
    UIImagePickerController* p = picker();
    auto all = PhotoLibrary::items();
    if (!all) std::fprintf(stderr, "uikit: %s\n", all.error().message().c_str());
    items_.clear();
    thumbnails_.clear();
    if (all)
        for (auto& item : *all)
            if (!p || p->allowsMediaType(item.mediaType())) items_.push_back(item);
    // Must follow the refill of items_, which rowOfItem searches. With 5 and 7 marked and 5 since
    // deleted, just 7 stays marked.
    std::erase_if(selection_, [this](long n) { return rowOfItem(n) < 0; });
    navigationItem()->setRightBarButtonItem(p && p->allowsMultipleSelection() ? done_ : nullptr);
    updateDone();
    if (isViewLoaded()) tableView()->reloadData();
}

long PickerLibraryScreen::rowOfItem(long number) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].number == number) return long(i);
    return -1;
}

long PickerLibraryScreen::tableViewNumberOfRowsInSection(UITableView*, long section) {
    return section == 0 ? long(items_.size()) : 0;
}

Ref<UITableViewCell> PickerLibraryScreen::tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath* path) {
    Ref<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("PhotoItem");
    if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, "PhotoItem");
    if (!path || path->row() < 0 || path->row() >= long(items_.size())) return cell;
    const PhotoItem& item = items_[std::size_t(path->row())];
    cell->textLabel()->setText(item.title());
    auto thumb = thumbnails_.find(item.number);
    // Each thumbnail is made when its row is first shown and kept by item number until the next
    // reload, so scrolling back does not make it again.
    if (thumb == thumbnails_.end()) thumb = thumbnails_.emplace(item.number, PhotoLibrary::thumbnail(item, 40)).first;
    cell->imageView()->setImage(thumb->second);
    bool marked = std::find(selection_.begin(), selection_.end(), item.number) != selection_.end();
    // Set in both cases, since a reused cell may still carry the checkmark of its former row.
    cell->setAccessoryType(marked ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    return cell;
}

void PickerLibraryScreen::tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath* path) {
    Ref<PickerLibraryScreen> keep(this);
    // The highlight is removed straight away; a lasting choice is shown by the checkmark instead.
    if (table && path) table->deselectRowAtIndexPathAnimated(path, true);
    if (!path || path->row() < 0 || path->row() >= long(items_.size())) return;
    UIImagePickerController* p = picker();
    if (!p) return;
    if (p->allowsMultipleSelection()) {
        toggle(path->row());
        return;
    }
    auto record = PhotoLibrary::record(items_[std::size_t(path->row())]);
    // A record that cannot be made leaves the picker open, so another item can be chosen.
    if (!record) {
        std::fprintf(stderr, "uikit: %s\n", record.error().message().c_str());
        return;
    }
    p->finishPicking({*record});
}

// The row must be valid, which the caller has checked. New numbers go to the end, so the selection
// keeps the order of tapping: tapping items 3, 1, 4 and then 3 again leaves 1, 4.
void PickerLibraryScreen::toggle(long row) {
    long number = items_[std::size_t(row)].number;
    auto it = std::find(selection_.begin(), selection_.end(), number);
    bool marking = it == selection_.end();
    if (marking) selection_.push_back(number);
    else selection_.erase(it);
    updateDone();
    if (isViewLoaded())
        if (auto* cell = tableView()->cellForRowAtIndexPath(NSIndexPath::create(row, 0).get()))
            cell->setAccessoryType(marking ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
}

void PickerLibraryScreen::updateDone() { done_->setEnabled(!selection_.empty()); }

void PickerLibraryScreen::donePressed(const Value&) {
    Ref<PickerLibraryScreen> keep(this);
    UIImagePickerController* p = picker();
    if (!p || selection_.empty()) return;
    std::vector<Ref<foundation::NSDictionary>> records;
    // Records are handed over in tapping order, not in table order. An item whose record fails is
    // reported and left out, so the picker may receive fewer records than were marked.
    for (long number : selection_) {
        long row = rowOfItem(number);
        if (row < 0) continue;
        if (auto record = PhotoLibrary::record(items_[std::size_t(row)])) records.push_back(*record);
        else std::fprintf(stderr, "uikit: %s\n", record.error().message().c_str());
    }
    p->finishPicking(records);
}

void PickerLibraryScreen::cancelPressed(const Value&) {
    Ref<PickerLibraryScreen> keep(this);
    if (UIImagePickerController* p = picker()) p->cancelPicking();
}

void registerPickerScreenClasses() {
    using S = PickerLibraryScreen;
    objc::ClassBuilder<S>("UIImagePickerLibraryScreen", "UITableViewController")
        .method<&S::numberOfSectionsInTableView>("numberOfSectionsInTableView:")
        .method<&S::tableViewNumberOfRowsInSection>("tableView:numberOfRowsInSection:")
        .method<&S::tableViewCellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:")
        .method<&S::tableViewDidSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:")
        .method<&S::donePressed>("donePressed:")
        .method<&S::cancelPressed>("cancelPressed:");
    // Registers the camera screen too, so one call covers both picker screens.
    registerCameraScreenClass();
}

}  // namespace uikit

#pragma once
// The image picker's photo library screen: one row per item of the library
// that the picker's media types allow. Without multiple selection a tap
// picks the item; with it, taps mark items in the order tapped and Done
// hands them over in that order.
#include <map>
#include <vector>

#include "uikit/pickers/photo_library.h"
#include "uikit/tables/ui_table_view.h"

namespace uikit {

class UIImagePickerController;

class PickerLibraryScreen : public UITableViewController {
public:
    PickerLibraryScreen();
    void viewWillAppear(bool animated) override;

    long numberOfSectionsInTableView(UITableView*) { return 1; }
    long tableViewNumberOfRowsInSection(UITableView*, long section);
    Ref<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath* path);
    void tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath* path);
    void donePressed(const Value& sender);
    void cancelPressed(const Value& sender);

    // Reads the library again and sets the bar for the picker's options.
    void reload();
    UIImagePickerController* picker() const;
    const std::vector<PhotoItem>& items() const { return items_; }
    // The row of the item with that number, or -1.
    long rowOfItem(long number) const;
    // Numbers of the marked items, in the order they were marked.
    const std::vector<long>& selection() const { return selection_; }
    UIBarButtonItem* doneItem() const { return done_.get(); }

private:
    void toggle(long row);
    void updateDone();
    std::vector<PhotoItem> items_;
    std::vector<long> selection_;
    std::map<long, Ref<UIImage>> thumbnails_;  // by item number, made when first shown
    Ref<UIBarButtonItem> done_;
    Ref<UIBarButtonItem> cancel_;
};

// Registers both picker screens.
void registerPickerScreenClasses();

}  // namespace uikit

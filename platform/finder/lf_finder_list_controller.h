#pragma once
// One folder of the file browser: its entries in a table (folders first,
// names in a file manager's order), the browser's prompt above them and
// the browser's Cancel and Done or Choose items in the toolbar.
#include <string>
#include <vector>

#include "finder/lf_finder_entry.h"
#include "uikit/controllers/ui_view_controller.h"

namespace uikit {
class UILabel;
class UITableView;
class NSIndexPath;
}  // namespace uikit

namespace finder {

class LFFinderController;

// An entry of the local file system: the details come from the file's
// attributes when the row is first shown.
class LFFinderFileEntry : public LFFinderEntry {
public:
    LFFinderFileEntry() = default;
    LFFinderFileEntry(std::string name, bool isDir, std::string path)
        : LFFinderEntry(std::move(name), isDir), path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    void loadData() override;

private:
    std::string path_;
};

class LFFinderListController : public uikit::UIViewController {
public:
    LFFinderListController() = default;
    LFFinderListController(LFFinderController* browser, std::string folder);

    const std::string& folder() const { return folder_; }
    LFFinderController* browser() const { return browser_.lock().get(); }
    const std::vector<Ref<LFFinderFileEntry>>& entries() const { return entries_; }
    // The row of the entry with that name, or -1.
    long rowForName(const std::string& name) const;
    uikit::UITableView* tableView();
    uikit::UILabel* promptLabel() const { return promptLabel_.get(); }
    // Why the folder could not be listed; empty when it could.
    const std::string& listingError() const { return listingError_; }

    // Reads the folder again and shows it.
    void reload();
    // Shows the browser's prompt, bar items and selection marks again.
    void refreshChrome();
    void refreshRow(long row);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Table data source and delegate, reached by message send.
    long numberOfSectionsInTableView(const Value& table);
    long tableViewNumberOfRowsInSection(const Value& table, long section);
    Value tableViewCellForRowAtIndexPath(const Value& table, const uikit::NSIndexPath* path);
    void tableViewDidSelectRowAtIndexPath(const Value& table, const uikit::NSIndexPath* path);

private:
    void layoutPrompt();
    objc::WeakRef<LFFinderController> browser_;
    std::string folder_;
    std::vector<Ref<LFFinderFileEntry>> entries_;
    std::string listingError_;
    bool justListed_ = false;  // the first appearance follows the listing at load
    Ref<uikit::UITableView> table_;
    Ref<uikit::UILabel> promptLabel_;
    Ref<uikit::UILabel> messageLabel_;
};

void registerListClasses();

}  // namespace finder

#pragma once
// One row of a file browser: a name, whether it is a folder, the accessory
// its row shows, and details (modification date and size) that a subclass
// supplies through `loadData` when the row is about to be shown.
#include <string>

#include "foundation/collections.h"

namespace uikit {
class UITableViewCell;
}

namespace finder {

using objc::Ref;
using objc::Value;

class LFFinderEntry : public objc::NSObject {
public:
    LFFinderEntry() = default;
    LFFinderEntry(std::string name, bool isDir)
        : displayName_(std::move(name)), isDir_(isDir), accessory_(isDir ? 1 : 0) {}

    std::string displayName() const { return displayName_; }
    void setDisplayName(const std::string& n) { displayName_ = n; }
    bool isDir() const { return isDir_; }
    void setIsDir(bool d) { isDir_ = d; }
    // A table cell accessory type: 1 shows a disclosure indicator.
    long accessory() const { return accessory_; }
    void setAccessory(long a) { accessory_ = a; }

    // The details shown on the row's second line; either may be nil.
    void fDateFSize(const Value& date, const Value& size);
    Ref<foundation::NSDate> fileDate() const { return date_; }
    Value fileSize() const { return size_; }
    bool hasDetails() const { return hasDetails_; }

    // Overridden by subclasses (also at run time) to call `fDate:fSize:`;
    // sent when the details are needed and not yet given.
    virtual void loadData() {}
    // Fills the cell's title, detail line and accessory.
    void updateCell(uikit::UITableViewCell* cell);
    // "2024-03-05 14:07  1.5 KB": local time, size in the units a user reads.
    std::string detailText() const;

    std::string description() const override { return "<LFFinderEntry " + displayName_ + ">"; }

protected:
    friend void registerEntryClass();
    std::string displayName_;
    bool isDir_ = false;
    long accessory_ = 0;

private:
    Ref<foundation::NSDate> date_;
    Value size_;
    bool hasDetails_ = false;
};

// "0 bytes", "1 byte", "980 bytes", "1.5 KB", "12.0 MB"...
std::string formatFileSize(unsigned long long bytes);
// "2027-01-03 14:05": a date as rows show it, in the device's time zone;
// empty when the date cannot be shown.
std::string formatFileDate(const foundation::NSDate& date);

void registerEntryClass();

}  // namespace finder

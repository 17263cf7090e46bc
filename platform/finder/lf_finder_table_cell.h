#pragma once
// The file browser's row: a subtitle-style cell (title above, details
// below in `detailTextLabel`). Subclasses add their own views and layout.
#include <string>

#include "uikit/tables/ui_table_view.h"

namespace finder {

class LFFinderTableCell : public uikit::UITableViewCell {
public:
    LFFinderTableCell() : uikit::UITableViewCell(uikit::UITableViewCellStyleSubtitle, "") {}
    explicit LFFinderTableCell(const std::string& reuseIdentifier)
        : uikit::UITableViewCell(uikit::UITableViewCellStyleSubtitle, reuseIdentifier) {}
    static objc::Ref<LFFinderTableCell> create(const std::string& reuseIdentifier) {
        return objc::make<LFFinderTableCell>(reuseIdentifier);
    }
    // For instances made by `alloc`.
    void initWithReuseIdentifier(const std::string& reuseIdentifier) {
        initWithStyleReuseIdentifier(uikit::UITableViewCellStyleSubtitle, reuseIdentifier);
    }
};

void registerTableCellClass();

}  // namespace finder

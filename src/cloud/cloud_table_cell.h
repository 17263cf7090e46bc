#pragma once
// A folder list's row: the library's cell with a plain background view
// whose colour marks a selected file, and a progress bar that stands in
// for the detail line while the file downloads.
#include <string>

#include "finder/lf_finder_table_cell.h"
#include "uikit/controls/ui_control.h"

namespace bl {

class BLCloudTableCell : public finder::LFFinderTableCell {
public:
    BLCloudTableCell() = default;
    // `initWithReuseIdentifier:`.
    static objc::Ref<BLCloudTableCell> create(const std::string& reuseIdentifier);
    void initWithReuseIdentifier(const std::string& reuseIdentifier);

    uikit::UIProgressView* progressView() const { return progressView_.get(); }
    // A fraction from 0 to 1, shown in place of the detail line.
    void setProgress(float fraction);
    void hideProgress();
    bool showsProgress() const { return progressView_ && !progressView_->isHidden(); }

    void layoutSubviews() override;
    std::string treeLabel() const override;

private:
    objc::Ref<uikit::UIProgressView> progressView_;
};

void registerCloudTableCellClass();

}  // namespace bl

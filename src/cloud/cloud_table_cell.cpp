/*
 * Swaps a list row's detail line for a progress bar and back. The bar is made hidden with the
 * cell, and setProgress and hideProgress keep the two opposite: while one is shown the other is
 * hidden. layoutSubviews places the bar from the detail line's frame, so the library's own layout
 * has to run first.
 */
#include "cloud/cloud_table_cell.h"

#include <cstdio>

#include "objc/class_builder.h"

namespace bl {

objc::Ref<BLCloudTableCell> BLCloudTableCell::create(const std::string& reuseIdentifier) {
    auto cell = objc::make<BLCloudTableCell>();
    cell->initWithReuseIdentifier(reuseIdentifier);
    return cell;
}

void BLCloudTableCell::initWithReuseIdentifier(const std::string& reuseIdentifier) {
    finder::LFFinderTableCell::initWithReuseIdentifier(reuseIdentifier);
    setBackgroundView(uikit::UIView::create(bounds()));
    // A repeated init would otherwise leave the earlier bar in the content view, with no member
    // pointing to it.
    if (progressView_) progressView_->removeFromSuperview();
    progressView_ = uikit::UIProgressView::create(uikit::UIProgressViewStyleDefault);
    progressView_->setHidden(true);
    contentView()->addSubview(progressView_);
}

void BLCloudTableCell::setProgress(float fraction) {
    if (auto* detail = detailTextLabel()) detail->setHidden(true);
    if (!progressView_) return;
    progressView_->setProgress(fraction);
    progressView_->setHidden(false);
}

void BLCloudTableCell::hideProgress() {
    if (auto* detail = detailTextLabel()) detail->setHidden(false);
    if (progressView_) progressView_->setHidden(true);
}

void BLCloudTableCell::layoutSubviews() {
    // Sets the frame of the detail line that is read below.
    finder::LFFinderTableCell::layoutSubviews();
    auto* detail = detailTextLabel();
    if (!progressView_ || !detail) return;
    const uikit::CGRect d = detail->frame();
    const double h = progressView_->frame().size.height;
    const double w = contentView()->bounds().size.width;
    // Where the detail line was, centred on it, clear of the right edge.
    progressView_->setFrame({{d.origin.x, d.origin.y + (d.size.height - h) * 0.5}, {w - d.origin.x - 100, h}});
}

std::string BLCloudTableCell::treeLabel() const {
    std::string label = finder::LFFinderTableCell::treeLabel();
    // The progress is appended just while the bar is visible, for example " progress 0.50";
    // showsProgress also makes sure that the bar exists.
    if (!showsProgress()) return label;
    char fraction[32];
    std::snprintf(fraction, sizeof fraction, " progress %.2f", progressView_->progress());
    return label + fraction;
}

void registerCloudTableCellClass() {
    objc::ClassBuilder<BLCloudTableCell>("BLCloudTableCell", "LFFinderTableCell")
        .method("initWithReuseIdentifier:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    if (auto* c = dynamic_cast<BLCloudTableCell*>(self))
                        c->initWithReuseIdentifier(a.empty() ? std::string() : a[0].str());
                    return objc::Value(self);
                })
        .method<&BLCloudTableCell::setProgress>("setProgress:")
        .method<&BLCloudTableCell::hideProgress>("hideProgress")
        .method("progressView", [](objc::Object* self, objc::SEL, objc::Args) {
            // An object of another class gives nil instead of a bar.
            auto* c = dynamic_cast<BLCloudTableCell*>(self);
            return objc::Value(c ? static_cast<objc::Object*>(c->progressView()) : nullptr);
        });
}

}  // namespace bl

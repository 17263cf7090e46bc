/*
 * Builds the screen for one local file: its name on top, and below it either the decoded picture
 * scaled to fit or one line of text. The path has to be set before the view loads, since loadView
 * takes both the name and the contents from it. loadView goes from attributes to bytes to image,
 * and a failure at one of these steps leads to the text line instead of the picture.
 */
#include "finder/lf_finder_preview_controller.h"

#include <algorithm>

#include "finder/lf_client.h"
#include "finder/lf_finder_entry.h"
#include "foundation/error.h"
#include "foundation/path_utils.h"
#include "objc/class_builder.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/views/ui_window.h"

namespace finder {

using namespace uikit;

void LFFinderPreviewController::initWithPath(const std::string& path) {
    path_ = path;
    setTitle(foundation::lastPathComponent(path));
}

void LFFinderPreviewController::loadView() {
    CGRect f = Screen::applicationFrame();
    auto v = UIView::create({{0, 0}, f.size});
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->setBackgroundColor(UIColor::whiteColor());
    double w = f.size.width, h = f.size.height;

    nameLabel_ = UILabel::create({{10, 8}, {w - 20, 24}});
    nameLabel_->setText(foundation::lastPathComponent(path_));
    nameLabel_->setTextAlignment(1);
    nameLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    v->addSubview(nameLabel_);

    Ref<objc::Object> error;
    Ref<foundation::NSData> data;
    // Big files are not read whole only to find that they are no picture.
    auto attrs = LFClient::attributesOfItemAtPathError(path_, &error);
    // Without attributes the size becomes 0, so the test below also asks for attrs; otherwise an
    // unreadable file would pass as a small one.
    unsigned long long size = attrs ? attrs->objectForKey("NSFileSize").toUInt() : 0;
    // 64 << 20 is 67,108,864 bytes; a file of exactly that size is still read.
    constexpr unsigned long long kMaxPicture = 64ull << 20;
    if (attrs && size <= kMaxPicture) {
        if (auto handle = LFClient::openFileAtPathModeError(path_, "rb", &error)) data = handle->readDataToEndOfFile();
    }
    Ref<UIImage> image = data ? UIImage::imageWithData(data.get()) : nullptr;
    if (image) {
        CGRect area{{10, 40}, {w - 20, h - 50}};
        CGSize s = image->size();
        // The 1.0 keeps small pictures at their own size, and the max calls prevent a division by
        // zero. In a 320 by 460 view the area is 300 by 410, so a 600 by 400 picture gets min(1,
        // 0.5, 1.025) = 0.5 and is shown at 300 by 200.
        double scale = std::min(
            {1.0, area.size.width / std::max(1.0, s.width), area.size.height / std::max(1.0, s.height)});
        CGSize shown{s.width * scale, s.height * scale};
        imageView_ = UIImageView::create(image);
        imageView_->setFrame({{area.midX() - shown.width / 2, area.origin.y}, shown});
        imageView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        v->addSubview(imageView_);
    } else {
        infoLabel_ = UILabel::create({{10, 40}, {w - 20, 24}});
        infoLabel_->setTextAlignment(1);
        infoLabel_->setTextColor(UIColor::grayColor());
        infoLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        if (!attrs) {
            // The cast gives null for a missing error as well as for another class, and the fixed
            // text covers both.
            auto* e = dynamic_cast<foundation::NSError*>(error.get());
            infoLabel_->setText(e ? e->localizedDescription() : std::string("The file cannot be read."));
        } else {
            infoLabel_->setText(formatFileSize(size));
        }
        v->addSubview(infoLabel_);
    }
    setView(v);
}

void registerPreviewClass() {
    objc::ClassBuilder<LFFinderPreviewController>("LFFinderPreviewController", "UIViewController")
        .method("initWithPath:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    // A send without an argument sets an empty path.
                    if (auto* p = dynamic_cast<LFFinderPreviewController*>(self))
                        p->initWithPath(a.empty() ? std::string() : a[0].str());
                    return objc::Value(self);
                })
        .method<&LFFinderPreviewController::path>("path");
}

}  // namespace finder

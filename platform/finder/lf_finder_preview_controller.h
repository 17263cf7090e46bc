#pragma once
// A screen that shows one local file: its name, and the picture for an
// image. It takes toolbar items like any pushed screen.
#include <string>

#include "uikit/controllers/ui_view_controller.h"

namespace uikit {
class UIImageView;
class UILabel;
}  // namespace uikit

namespace finder {

class LFFinderPreviewController : public uikit::UIViewController {
public:
    LFFinderPreviewController() = default;
    explicit LFFinderPreviewController(const std::string& path) { initWithPath(path); }
    static objc::Ref<LFFinderPreviewController> create(const std::string& path) {
        return objc::make<LFFinderPreviewController>(path);
    }
    // A device path.
    void initWithPath(const std::string& path);
    std::string path() const { return path_; }

    void loadView() override;
    // The picture shown, or none when the file is not an image.
    uikit::UIImageView* imageView() const { return imageView_.get(); }
    uikit::UILabel* nameLabel() const { return nameLabel_.get(); }
    // What is said instead of a picture (size, or why it cannot be read).
    uikit::UILabel* infoLabel() const { return infoLabel_.get(); }

private:
    std::string path_;
    objc::Ref<uikit::UILabel> nameLabel_, infoLabel_;
    objc::Ref<uikit::UIImageView> imageView_;
};

void registerPreviewClass();

}  // namespace finder

#pragma once
// How the mail application shows an attachment that is not a picture: a
// rounded chip with an icon for its kind of file, its name and its size,
// written as the file browser writes sizes.
// The compose body draws chips inline; the message viewer shows one per
// attachment.
#include <cstdint>
#include <string>

#include "uikit/graphics/cg_context.h"
#include "uikit/views/ui_view.h"

namespace host {

inline constexpr double kChipHeight = 44;

// The chip's size for a name, never wider than maxWidth.
objc::CGSize attachmentChipSize(const std::string& name, std::uint64_t bytes, double maxWidth);
// Draws the chip into the rectangle of the current context.
void drawAttachmentChip(objc::CGRect rect, const std::string& name, const std::string& mimeType, std::uint64_t bytes);

// A chip as a view, for screens built of views.
class AttachmentChipView : public uikit::UIView {
public:
    static objc::Ref<AttachmentChipView> create(objc::CGRect frame, std::string name, std::string mimeType,
                                                std::uint64_t bytes);
    void drawRect(objc::CGRect rect) override;
    std::string treeLabel() const override;

private:
    std::string name_, mimeType_;
    std::uint64_t bytes_ = 0;
};

void registerAttachmentChipViewClass();

}  // namespace host

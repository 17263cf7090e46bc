#pragma once
// The flow a message body is drawn from: its HTML read into styled text
// (bold, italic, links; blocks and line breaks), pictures sized by their
// `width` attribute and the other attachments as chips, plus where the
// cursor falls.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "uikit/graphics/rich_text_layout.h"
#include "uikit/graphics/ui_image.h"

namespace webkit {
class DOMNode;
class DOMRange;
}  // namespace webkit

namespace host {

// Room kept right of and above each picture or chip, so neighbours never touch.
inline constexpr double kBodyItemGap = 6;

struct BodyItem {
    std::size_t box = 0;                // its box in the layout: the item and the gap
    objc::CGSize size;                  // the item as drawn
    objc::Ref<uikit::UIImage> picture;  // set for pictures; else a chip
    std::string name, mimeType;
    std::uint64_t bytes = 0;
};

struct BodyFlow {
    std::unique_ptr<uikit::RichTextLayout> layout;
    std::vector<BodyItem> items;
    std::optional<std::size_t> caret;  // byte index in the layout's text
};

// Where the item is drawn, in the layout's space.
objc::CGRect itemRect(BodyFlow& flow, const BodyItem& item, double width);

// Reads the children of `body`, laid out for the width; `caret` may be null.
BodyFlow buildBodyFlow(webkit::DOMNode* body, const webkit::DOMRange* caret, double width);

// The bytes an attachment element shows, kept with the element itself.
void setAttachmentBytes(objc::Object* element, const objc::Ref<foundation::NSData>& data);

}  // namespace host

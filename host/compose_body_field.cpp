#include "host/compose_body_field.h"

#include <algorithm>

#include "foundation/collections.h"
#include "host/attachment_chip.h"
#include "host/body_flow.h"
#include "objc/class_builder.h"
#include "uikit/graphics/ui_color.h"
#include "webkit/dom_document.h"
#include "webkit/dom_range.h"

namespace host {

using objc::CGRect;

namespace {

constexpr double kMargin = 8;

}  // namespace

// Starts with an empty but complete document, so there is a body to select and insert into from
// the beginning.
MFComposeBodyField::MFComposeBodyField()
    : document_(webkit::DOMDocument::parseHTML("<html><head></head><body></body></html>")) {
    setClipsToBounds(true);
}

// Defined here because the header only declares BodyFlow, and destroying the unique_ptr needs the
// full type.
MFComposeBodyField::~MFComposeBodyField() = default;

objc::Value MFComposeBodyField::selectedDOMRange() {
    if (!document_) return {};
    // Made on the first request and then kept, so later callers get the same range and changes
    // they make to it move the cursor.
    if (!selection_) {
        // The cursor starts at the end of the body.
        objc::Value range = objc::send(document_, "createRange");
        objc::Value body = objc::send(document_, "body");
        if (body.isObject()) objc::send(range, "selectNodeContents:", body);
        // Passing false collapses the range to its end rather than its start.
        objc::send(range, "collapse:", false);
        selection_ = objc::Ref<objc::Object>(range.object());
    }
    return objc::Value(selection_);
}

// The name, type and size set here are the attributes the flow reads back to draw the item. The
// node is only created; putting it into the document is left to the caller.
objc::Value MFComposeBodyField::nodeForAttachmentDataTextType(const objc::Value& data, const std::string& text,
                                                              const std::string& type) {
    if (!document_) return {};
    objc::Value node = objc::send(document_, "createElement:", "ATTACHMENT");
    objc::send(node, "setAttribute:value:", "name", text);
    objc::send(node, "setAttribute:value:", "type", type);
    auto* bytes = data.as<foundation::NSData>();
    // Data that is not an NSData gives a size of 0.
    objc::send(node, "setAttribute:value:", "size", std::to_string(bytes ? bytes->length() : 0));
    // The element shows the bytes (a picture's thumbnail), so it keeps them.
    setAttachmentBytes(node.object(), objc::Ref<foundation::NSData>(bytes));
    return node;
}

CGRect MFComposeBodyField::contentFrame() const {
    // A field 320 wide leaves 304 for the text. The width stays at least 1 even in a tiny field,
    // and the height is left 0 because callers use only the origin and width.
    return {{kMargin, kMargin}, {std::max(1.0, bounds().size.width - 2 * kMargin), 0}};
}

BodyFlow& MFComposeBodyField::flow() {
    const double width = contentFrame().size.width;
    // Anything set as the document that is not ours cannot report changes.
    auto* document = dynamic_cast<webkit::DOMDocument*>(document_.get());
    auto* range = selection_ ? dynamic_cast<webkit::DOMRange*>(selection_.get()) : nullptr;
    FlowKey key{document, document ? document->changeCount() : 0, nullptr, 0, nullptr, 0, width};
    // The range can be changed in place by whoever holds it, so its end points are compared and
    // not just its identity.
    if (range) {
        key.start = range->startContainer();
        key.startOffset = range->startOffset();
        key.end = range->endContainer();
        key.endOffset = range->endOffset();
    }
    // A document of another kind has no change count to compare, so its flow is rebuilt on each
    // call. A rebuild frees the old flow, so a reference from an earlier call must not be kept
    // across this one.
    if (flow_ && document && key == flowKey_) return *flow_;
    objc::Value body = document_ ? objc::send(document_, "body") : objc::Value();
    flow_ = std::make_unique<BodyFlow>(buildBodyFlow(body.as<webkit::DOMNode>(), range, width));
    flowKey_ = key;
    ++flowsMade_;
    // Without a selection yet, insertions go at the end.
    if (!selection_) flow_->caret = flow_->layout->position();
    return *flow_;
}

void MFComposeBodyField::layoutSubviews() {
    UIScrollView::layoutSubviews();
    BodyFlow& f = flow();
    const CGRect content = contentFrame();
    const double visible = bounds().size.height;
    const double height = f.layout->sizeForWidth(content.size.width).height + 2 * kMargin;
    setContentSize({bounds().size.width, height});
    objc::CGPoint offset = contentOffset();
    // Extensions edit the document through ranges, behind the field's back:
    // each pass compares with what the last one saw, and a changed body
    // brings the cursor into view as typing or inserting would.
    std::string state;
    // The text is gathered only when the flow was rebuilt since the last pass; otherwise state
    // stays empty and the scrolling below is skipped.
    if (flowsShown_ != flowsMade_) {
        flowsShown_ = flowsMade_;
        state = f.layout->text();
        state += '\x01' + std::to_string(f.caret.value_or(0)) + '\x01' + std::to_string(content.size.width);
    }
    // A rebuild that gives the same text, cursor and width does not scroll, so the user's own
    // scroll position holds.
    if (!state.empty() && state != shownState_) {
        shownState_ = std::move(state);
        if (f.caret) {
            CGRect caret = f.layout->caretRect(*f.caret, content.size.width);
            const double top = caret.origin.y + content.origin.y - kMargin;
            const double bottom = caret.maxY() + content.origin.y + kMargin;
            // With 284 points visible, offset 0 and an 18 point caret at 300 in the layout, bottom
            // is 334 and the offset becomes 50. The top is tested last, so it wins when the caret
            // does not fit in the field.
            if (bottom > offset.y + visible) offset.y = bottom - visible;
            if (top < offset.y) offset.y = top;
        }
    }
    offset.x = 0;
    // Keeps the offset within the content; a body shorter than the field stays at 0.
    offset.y = std::clamp(offset.y, 0.0, std::max(0.0, height - visible));
    if (offset.y != contentOffset().y || offset.x != contentOffset().x) setContentOffset(offset);
    // Looked at again on every pass, since no one reports the changes; an
    // unchanged document costs a comparison of keys.
    setNeedsLayout();
}

void MFComposeBodyField::drawRect(CGRect) {
    uikit::CGContextRef c = uikit::UIGraphicsGetCurrentContext();
    if (!c) return;
    BodyFlow& f = flow();
    const CGRect content = contentFrame();
    const double width = content.size.width;
    auto at = [&](CGRect r) {
        r.origin.x += content.origin.x;
        r.origin.y += content.origin.y;
        return r;
    };
    std::vector<CGRect> boxes;
    for (const auto& item : f.items) boxes.push_back(at(itemRect(f, item, width)));
    const CGRect caret = f.caret ? at(f.layout->caretRect(*f.caret, width)) : CGRect{};

    uikit::CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    auto linkColor = uikit::UIColor::colorWithRedGreenBlueAlpha(0, 0.40, 0.85, 1);
    f.layout->draw(c, content.origin, width, linkColor.get());
    for (std::size_t i = 0; i < f.items.size(); ++i) {
        const BodyItem& item = f.items[i];
        if (item.picture) uikit::CGContextDrawImage(c, boxes[i], item.picture.get());
        else drawAttachmentChip(boxes[i], item.name, item.mimeType, item.bytes);
    }
    if (f.caret) {
        uikit::CGContextSetRGBFillColor(c, 0.0, 0.48, 1.0, 1);
        uikit::CGContextFillRect(c, {{caret.origin.x, caret.origin.y}, {2, caret.size.height}});
    }
}

// Besides the methods, this exposes document_ as the ivar _document, so code that knows only the
// runtime name reaches the same slot.
void registerComposeBodyFieldClass() {
    objc::ClassBuilder<MFComposeBodyField>("MFComposeBodyField", "UIScrollView")
        .method<&MFComposeBodyField::becomeFirstResponder>("becomeFirstResponder")
        .method<&MFComposeBodyField::selectedDOMRange>("selectedDOMRange")
        .method<&MFComposeBodyField::nodeForAttachmentDataTextType>("_nodeForAttachmentData:text:type:")
        .ivar<&MFComposeBodyField::document_>("_document");
}

}  // namespace host

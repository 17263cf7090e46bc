/*
 * Turns the element tree of a message body into a rich-text layout, a list of its attachments and,
 * when asked, the caret's position in the layout. buildBodyFlow starts a FlowBuilder on the body's
 * children; it walks depth first, passing the text style down by value and adding text, line
 * breaks and boxes in document order. White-space state runs across nodes, so that order matters.
 * setAttachmentBytes keeps the bytes on the element, and they must be there before the build for a
 * picture to show instead of a chip. itemRect later finds an item's place.
 */
#include "host/body_flow.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/attachment_chip.h"
#include "objc/runtime.h"
#include "uikit/graphics/ui_font.h"
#include "webkit/dom_element.h"
#include "webkit/dom_range.h"
#include "webkit/dom_text.h"
#include "webkit/utf16.h"

namespace host {

namespace {

// Keys of the values kept with attachment elements (their addresses count).
char kBytesKey;
char kPictureKey;

// Tags are compared in upper case, the form the rest of the walk also expects.
bool isBlock(std::string_view tag) {
    constexpr std::string_view blocks[] = {"DIV", "P",  "H1", "H2",  "H3",         "H4",    "H5", "H6",
                                           "UL",  "OL", "LI", "PRE", "BLOCKQUOTE", "TABLE", "TR", "HR"};
    return std::find(std::begin(blocks), std::end(blocks), tag) != std::end(blocks);
}

bool isSkipped(std::string_view tag) { return tag == "HEAD" || tag == "SCRIPT" || tag == "STYLE" || tag == "TITLE"; }

// "120px" or "120" -> 120 points; "50%" -> half the width; else none.
std::optional<double> widthAttribute(const webkit::DOMElement& e, double available) {
    auto w = e.attribute("width");
    if (!w) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(w->c_str(), &end);
    // Rejects text without a leading number, zero, negatives and NaN, so the caller falls back to
    // the natural width.
    if (end == w->c_str() || !(v > 0)) return std::nullopt;
    if (std::string_view(end) == "%") return available * v / 100;
    return v;
}

// The decoded picture of an attachment element, kept with it so that a
// redraw does not decode again. Nil when its bytes are not a picture.
objc::Ref<uikit::UIImage> pictureOf(webkit::DOMElement* e) {
    if (auto kept = objc::objc_getAssociatedObject(e, &kPictureKey).as<uikit::UIImage>())
        return objc::Ref<uikit::UIImage>(kept);
    auto* data = objc::objc_getAssociatedObject(e, &kBytesKey).as<foundation::NSData>();
    if (!data) return nullptr;
    auto picture = uikit::UIImage::imageWithData(data);
    // A failed decode is not kept, so the next build tries the bytes again.
    if (picture) objc::objc_setAssociatedObject(e, &kPictureKey, objc::Value(picture));
    return picture;
}

class FlowBuilder {
public:
    FlowBuilder(BodyFlow& flow, const webkit::DOMRange* caret, double width)
        : flow_(flow), caret_(caret), width_(width) {}

    void children(webkit::DOMNode* node, uikit::TextStyle style) {
        const auto kids = node->children();  // a copy: drawing must not see the list change
        for (std::size_t i = 0; i < kids.size(); ++i) {
            // A caret in an element is a child index: with two children, offsets 0 and 1 fall
            // before each child and 2 after the last.
            markCaret(node, i);
            visit(kids[i].get(), style);
        }
        markCaret(node, kids.size());
    }

private:
    void markCaret(const webkit::DOMNode* node, std::size_t offset) {
        if (caret_ && caret_->startContainer() == node && caret_->startOffset() == offset)
            flow_.caret = flow_.layout->position();
    }

    void visit(webkit::DOMNode* node, uikit::TextStyle style) {
        if (node->nodeType() == webkit::DOMNode::TEXT_NODE) {
            text(static_cast<webkit::DOMText*>(node), style);
            return;
        }
        auto* e = dynamic_cast<webkit::DOMElement*>(node);
        if (!e) return;
        const std::string tag = e->tagName();
        if (isSkipped(tag)) return;
        if (tag == "BR") {
            flow_.layout->addLineBreak();
            atLineStart_ = true;
            return;
        }
        if (tag == "ATTACHMENT") {
            attachment(e);
            return;
        }
        if (tag == "B" || tag == "STRONG") style.bold = true;
        if (tag == "I" || tag == "EM") style.italic = true;
        if (tag == "A" && e->hasAttribute("href")) style.link = true;
        const bool block = isBlock(tag);
        // The open block is ended on both sides, so text before, inside and after a DIV lands in
        // separate blocks.
        if (block) endBlock();
        children(e, style);
        if (block) endBlock();
    }

    void endBlock() {
        flow_.layout->endBlock();
        // lastWasSpace_ may stay stale here: spaces are dropped while atLineStart_ holds, and the
        // next visible character resets both.
        atLineStart_ = true;
    }

    // White space collapses to one space, none at a line's start, as HTML
    // shows it.
    std::string collapse(std::string_view data) {
        std::string out;
        for (char ch : data) {
            const bool space = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r' || ch == '\f';
            if (space) {
                // The flags last across text nodes, so "a " followed by " b" gives "a b". A
                // non-breaking space is not in the list above and is kept.
                if (!atLineStart_ && !lastWasSpace_) out.push_back(' ');
                lastWasSpace_ = true;
            } else {
                out.push_back(ch);
                lastWasSpace_ = false;
                atLineStart_ = false;
            }
        }
        return out;
    }

    void text(webkit::DOMText* t, uikit::TextStyle style) {
        const std::string& data = t->data();
        const bool startsLine = atLineStart_, startsAfterSpace = lastWasSpace_;
        const std::size_t start = flow_.layout->position();
        flow_.layout->addText(collapse(data), style);
        if (caret_ && caret_->startContainer() == t) {
            // The same collapsing over the text before the cursor tells where
            // it falls in what was laid out.
            const bool endLine = atLineStart_, endSpace = lastWasSpace_;
            // Replays from the flags the node began with. For "  ab  cd" at a line's start and a
            // caret offset of 6, the prefix collapses to "ab ", so the caret is start + 3.
            atLineStart_ = startsLine;
            lastWasSpace_ = startsAfterSpace;
            // The DOM counts UTF-16 units while the string is UTF-8, so the offset becomes a byte
            // index first.
            const std::size_t cut = webkit::utf8IndexOfUtf16Offset(data, caret_->startOffset());
            flow_.caret = start + collapse(std::string_view(data).substr(0, cut)).size();
            // The next node must continue from the state after the whole text, not after the
            // prefix.
            atLineStart_ = endLine;
            lastWasSpace_ = endSpace;
        }
    }

    void attachment(webkit::DOMElement* e) {
        BodyItem item;
        item.name = e->attribute("name").value_or("");
        item.mimeType = e->attribute("type").value_or("application/octet-stream");
        item.bytes = std::strtoull(e->attribute("size").value_or("0").c_str(), nullptr, 10);
        objc::CGSize size;
        if (item.mimeType.rfind("image/", 0) == 0) item.picture = pictureOf(e);
        if (item.picture) {
            const objc::CGSize natural = item.picture->size();
            double w = widthAttribute(*e, width_).value_or(natural.width);
            // At least one point and at most the available width; the height keeps the
            // proportions. A picture of 800 x 600 in a width of 320 becomes 320 x 240, and with a
            // width attribute of 50% it becomes 160 x 120.
            w = std::max(1.0, std::min(w, width_));
            size = {w, natural.width > 0 ? w * natural.height / natural.width : w};
        } else {
            size = attachmentChipSize(item.name, item.bytes, width_);
        }
        item.size = size;
        // The box is larger than the item by the gap. itemRect moves the item down by it, so the
        // spare room lies above and to the right.
        item.box = flow_.layout->addBox({size.width + kBodyItemGap, size.height + kBodyItemGap});
        flow_.items.push_back(std::move(item));
        atLineStart_ = false;
        lastWasSpace_ = false;
    }

    BodyFlow& flow_;
    const webkit::DOMRange* caret_;
    double width_;
    bool atLineStart_ = true;
    bool lastWasSpace_ = true;
};

}  // namespace

BodyFlow buildBodyFlow(webkit::DOMNode* body, const webkit::DOMRange* caret, double width) {
    BodyFlow flow;
    flow.layout = std::make_unique<uikit::RichTextLayout>(uikit::UIFont::systemFontOfSize(15));
    // Without a body the caller still gets an empty layout, not a null pointer.
    if (!body) return flow;
    FlowBuilder(flow, caret, width).children(body, {});
    return flow;
}

objc::CGRect itemRect(BodyFlow& flow, const BodyItem& item, double width) {
    objc::CGRect r = flow.layout->boxRect(item.box, width);
    r.origin.y += kBodyItemGap;
    r.size = item.size;
    return r;
}

void setAttachmentBytes(objc::Object* element, const objc::Ref<foundation::NSData>& data) {
    if (!element) return;
    objc::objc_setAssociatedObject(element, &kBytesKey, objc::Value(data));
    // Drops the picture decoded from the earlier bytes; otherwise pictureOf would keep returning
    // it.
    objc::objc_setAssociatedObject(element, &kPictureKey, objc::Value());
}

}  // namespace host

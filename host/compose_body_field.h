#pragma once
// MFComposeBodyField: the body of the message being composed. It holds the
// body's DOM document in `_document` and makes attachment nodes from bytes.
// It draws the document as the mail application shows it (text, pictures,
// attachment chips, the cursor) and scrolls when the body is taller than
// the field, following the cursor as the body changes.
#include <cstdint>
#include <memory>
#include <string>

#include "uikit/web/ui_scroll_view.h"

namespace host {

struct BodyFlow;

class MFComposeBodyField : public uikit::UIScrollView {
public:
    MFComposeBodyField();
    ~MFComposeBodyField() override;
    bool canBecomeFirstResponder() override { return true; }

    // The body's DOM document; an object slot that extensions reach by name.
    objc::Value document() const { return objc::Value(document_); }
    void setDocument(const objc::Value& d) { document_ = objc::Ref<objc::Object>(d.object()); }
    // The selection as a DOM range; none while the body has no document.
    objc::Value selectedDOMRange();
    // `_nodeForAttachmentData:text:type:`: an element that shows an
    // attachment of the bytes, named `text`, of MIME type `type`.
    objc::Value nodeForAttachmentDataTextType(const objc::Value& data, const std::string& text,
                                              const std::string& type);
    std::string treeLabel() const override { return "MFComposeBodyField"; }

    void layoutSubviews() override;
    void drawRect(objc::CGRect rect) override;
    // Where the body's content is drawn within the field's content space.
    objc::CGRect contentFrame() const;

    objc::Ref<objc::Object> document_;

private:
    // What the drawn flow was made from; the same key means the same flow.
    struct FlowKey {
        const void* document = nullptr;
        std::uint64_t changes = 0;
        const void* start = nullptr;
        std::size_t startOffset = 0;
        const void* end = nullptr;
        std::size_t endOffset = 0;
        double width = 0;
        bool operator==(const FlowKey&) const = default;
    };
    // The flow for the document as it is now, made again only after a change.
    BodyFlow& flow();
    objc::Ref<objc::Object> selection_;
    std::unique_ptr<BodyFlow> flow_;
    FlowKey flowKey_;
    std::uint64_t flowsMade_ = 0, flowsShown_ = 0;
    std::string shownState_;  // what the last layout pass saw, to follow changes
};

void registerComposeBodyFieldClass();

}  // namespace host

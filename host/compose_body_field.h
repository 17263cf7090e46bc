#pragma once
// MFComposeBodyField: the body of the message being composed. It holds the
// body's DOM document in `_document` and makes attachment nodes from bytes.
#include <string>

#include "uikit/views/ui_view.h"

namespace host {

class MFComposeBodyField : public uikit::UIView {
public:
    MFComposeBodyField();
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

    objc::Ref<objc::Object> document_;

private:
    objc::Ref<objc::Object> selection_;
};

void registerComposeBodyFieldClass();

}  // namespace host

#include "host/compose_body_field.h"

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "webkit/dom_document.h"

namespace host {

MFComposeBodyField::MFComposeBodyField()
    : document_(webkit::DOMDocument::parseHTML("<html><head></head><body></body></html>")) {}

objc::Value MFComposeBodyField::selectedDOMRange() {
    if (!document_) return {};
    if (!selection_) {
        // The cursor starts at the end of the body.
        objc::Value range = objc::send(document_, "createRange");
        objc::Value body = objc::send(document_, "body");
        if (body.isObject()) objc::send(range, "selectNodeContents:", body);
        objc::send(range, "collapse:", false);
        selection_ = objc::Ref<objc::Object>(range.object());
    }
    return objc::Value(selection_);
}

objc::Value MFComposeBodyField::nodeForAttachmentDataTextType(const objc::Value& data, const std::string& text,
                                                              const std::string& type) {
    if (!document_) return {};
    objc::Value node = objc::send(document_, "createElement:", "ATTACHMENT");
    objc::send(node, "setAttribute:value:", "name", text);
    objc::send(node, "setAttribute:value:", "type", type);
    auto* bytes = data.as<foundation::NSData>();
    objc::send(node, "setAttribute:value:", "size", std::to_string(bytes ? bytes->length() : 0));
    return node;
}

void registerComposeBodyFieldClass() {
    objc::ClassBuilder<MFComposeBodyField>("MFComposeBodyField", "UIView")
        .method<&MFComposeBodyField::becomeFirstResponder>("becomeFirstResponder")
        .method<&MFComposeBodyField::selectedDOMRange>("selectedDOMRange")
        .method<&MFComposeBodyField::nodeForAttachmentDataTextType>("_nodeForAttachmentData:text:type:")
        .ivar<&MFComposeBodyField::document_>("_document");
}

}  // namespace host

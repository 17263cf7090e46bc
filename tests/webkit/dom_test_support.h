#pragma once
// Small helpers shared by the DOM tests.
#include <string>

#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/dom_range.h"
#include "webkit/dom_text.h"

namespace webkit::testing {

// A document whose body holds the given markup.
inline objc::Ref<DOMDocument> documentWithBody(const std::string& bodyHTML) {
    return DOMDocument::parseHTML("<html><head></head><body>" + bodyHTML + "</body></html>");
}

// The n-th child of a node, as a given type.
template <class T = DOMNode>
T* child(DOMNode* parent, std::size_t i) {
    return dynamic_cast<T*>(parent->children().at(i).get());
}

}  // namespace webkit::testing

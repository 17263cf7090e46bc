#pragma once
// HTML text to our DOM. Like a browser, the parser repairs whatever it is
// given; only markup past the bounds of html_limits.h is refused.
#include <string>

#include "foundation/result.h"
#include "objc/object.h"

namespace webkit {

class DOMDocument;
class DOMDocumentFragment;
class DOMElement;

foundation::Result<objc::Ref<DOMDocument>> parseHTMLDocument(const std::string& html);

// The nodes that the markup makes as the contents of `context`, in a
// fragment of the context's document.
foundation::Result<objc::Ref<DOMDocumentFragment>> parseHTMLFragment(const std::string& html,
                                                                     const DOMElement& context);

}  // namespace webkit

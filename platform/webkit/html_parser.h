#pragma once
// HTML text to our DOM. Parsing never fails: like a browser, the parser
// repairs whatever it is given.
#include <string>

#include "objc/object.h"

namespace webkit {

class DOMDocument;
class DOMDocumentFragment;
class DOMElement;

objc::Ref<DOMDocument> parseHTMLDocument(const std::string& html);

// The nodes that the markup makes as the contents of `context`, in a
// fragment of the context's document.
objc::Ref<DOMDocumentFragment> parseHTMLFragment(const std::string& html, const DOMElement& context);

}  // namespace webkit

// Message bodies and pasted markup: any text set as an element's inner HTML
// or read as a document must not crash, and the tree it makes must survive
// serializing, cloning, text collection and being freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform.h"
#include "webkit/dom_document.h"
#include "webkit/dom_element.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string html(reinterpret_cast<const char*>(data), size);
    auto document = webkit::DOMDocument::parseHTML(html);
    if (!document || !document->documentElement()) std::abort();  // a document always has its root
    auto body = document->createElement("div");
    body->setInnerHTML(html);
    std::string once = body->innerHTML();
    (void)body->textContent();
    auto copy = body->cloneNode(true);
    auto* element = static_cast<webkit::DOMElement*>(copy.get());
    if (element->innerHTML() != once) std::abort();  // a deep copy serializes alike
    element->setInnerHTML(once);
    (void)element->innerHTML();
    return 0;
}

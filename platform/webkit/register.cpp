/*
 * Describes the DOM classes to the runtime: each statement names a class and its superclass and
 * binds selectors to C++ member functions. Superclasses are given as text, and each one other than
 * NSObject is declared earlier in the same function, with DOMNode at the root of the node kinds.
 * Lists and ranges stand outside that tree and derive from NSObject directly.
 */
#include "webkit/register.h"

#include "objc/class_builder.h"
#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/dom_range.h"
#include "webkit/dom_text.h"

namespace webkit {

// The template argument is a member pointer, so renaming a C++ method stops the build here, while
// the selector beside it is plain text to be kept in step by hand. In Objective-C a selector has
// one colon per argument: "length" takes none, "item:" one and "replaceData:length:data:" three.
void registerClasses() {
    using objc::ClassBuilder;
    // The classes below that descend from DOMNode list just their additions to these selectors. A
    // new node class belongs after the superclass it names.
    ClassBuilder<DOMNode>("DOMNode", "NSObject")
        .method<&DOMNode::nodeType>("nodeType")
        .method<&DOMNode::nodeName>("nodeName")
        .method<&DOMNode::parentNode>("parentNode")
        .method<&DOMNode::childNodes>("childNodes")
        .method<&DOMNode::firstChild>("firstChild")
        .method<&DOMNode::lastChild>("lastChild")
        .method<&DOMNode::previousSibling>("previousSibling")
        .method<&DOMNode::nextSibling>("nextSibling")
        .method<&DOMNode::hasChildNodes>("hasChildNodes")
        .method<&DOMNode::ownerDocument>("ownerDocument")
        .method<&DOMNode::appendChild>("appendChild:")
        .method<&DOMNode::insertBeforeRefChild>("insertBefore:refChild:")
        .method<&DOMNode::removeChild>("removeChild:")
        .method<&DOMNode::replaceChildOldChild>("replaceChild:oldChild:")
        .method<&DOMNode::textContent>("textContent")
        .method<&DOMNode::setTextContent>("setTextContent:")
        .method<&DOMNode::cloneNode>("cloneNode:")
        .method<&DOMNode::contains>("contains:");
    ClassBuilder<DOMNodeList>("DOMNodeList", "NSObject")
        .method<&DOMNodeList::length>("length")
        .method<&DOMNodeList::item>("item:");
    // DOMText and DOMComment both name this class as superclass, so the editing selectors are
    // bound once for the two.
    ClassBuilder<DOMCharacterData>("DOMCharacterData", "DOMNode")
        .method<&DOMCharacterData::data>("data")
        .method<&DOMCharacterData::setData>("setData:")
        .method<&DOMCharacterData::length>("length")
        .method<&DOMCharacterData::substringDataLength>("substringData:length:")
        .method<&DOMCharacterData::appendData>("appendData:")
        .method<&DOMCharacterData::insertDataData>("insertData:data:")
        .method<&DOMCharacterData::deleteDataLength>("deleteData:length:")
        .method<&DOMCharacterData::replaceDataLengthData>("replaceData:length:data:");
    // Bound here and not on DOMCharacterData, so comments don't gain "splitText:".
    ClassBuilder<DOMText>("DOMText", "DOMCharacterData").method<&DOMText::splitText>("splitText:");
    ClassBuilder<DOMComment>("DOMComment", "DOMCharacterData");
    // Derives from DOMNode directly, so a document type gets none of the character data selectors.
    ClassBuilder<DOMDocumentType>("DOMDocumentType", "DOMNode")
        .method<&DOMDocumentType::name>("name")
        .method<&DOMDocumentType::publicId>("publicId")
        .method<&DOMDocumentType::systemId>("systemId");
    // "getElementsByTagName:" is bound both here and on DOMDocument, because their common
    // superclass DOMNode does not bind it.
    ClassBuilder<DOMElement>("DOMElement", "DOMNode")
        .method<&DOMElement::tagName>("tagName")
        .method<&DOMElement::setAttributeValue>("setAttribute:value:")
        .method<&DOMElement::getAttribute>("getAttribute:")
        .method<&DOMElement::hasAttribute>("hasAttribute:")
        .method<&DOMElement::removeAttribute>("removeAttribute:")
        .method<&DOMElement::innerHTML>("innerHTML")
        .method<&DOMElement::setInnerHTML>("setInnerHTML:")
        .method<&DOMElement::outerHTML>("outerHTML")
        .method<&DOMElement::getElementsByTagName>("getElementsByTagName:");
    ClassBuilder<DOMDocument>("DOMDocument", "DOMNode")
        .method<&DOMDocument::createElement>("createElement:")
        .method<&DOMDocument::createTextNode>("createTextNode:")
        .method<&DOMDocument::createComment>("createComment:")
        .method<&DOMDocument::createDocumentFragment>("createDocumentFragment")
        .method<&DOMDocument::createRange>("createRange")
        .method<&DOMDocument::body>("body")
        .method<&DOMDocument::documentElement>("documentElement")
        .method<&DOMDocument::getElementById>("getElementById:")
        .method<&DOMDocument::getElementsByTagName>("getElementsByTagName:");
    // Adds no selectors, but the class still needs its own entry to be known to the runtime by
    // name.
    ClassBuilder<DOMDocumentFragment>("DOMDocumentFragment", "DOMNode");
    // Mind the C++ names: setStartOffset serves "setStart:offset:", which takes two arguments, and
    // is not a plain setter paired with startOffset. The same holds for setEndOffset.
    ClassBuilder<DOMRange>("DOMRange", "NSObject")
        .method<&DOMRange::startContainer>("startContainer")
        .method<&DOMRange::startOffset>("startOffset")
        .method<&DOMRange::endContainer>("endContainer")
        .method<&DOMRange::endOffset>("endOffset")
        .method<&DOMRange::collapsed>("collapsed")
        .method<&DOMRange::commonAncestorContainer>("commonAncestorContainer")
        .method<&DOMRange::setStartOffset>("setStart:offset:")
        .method<&DOMRange::setEndOffset>("setEnd:offset:")
        .method<&DOMRange::setStartBefore>("setStartBefore:")
        .method<&DOMRange::setStartAfter>("setStartAfter:")
        .method<&DOMRange::setEndBefore>("setEndBefore:")
        .method<&DOMRange::setEndAfter>("setEndAfter:")
        .method<&DOMRange::selectNode>("selectNode:")
        .method<&DOMRange::selectNodeContents>("selectNodeContents:")
        .method<&DOMRange::collapse>("collapse:")
        .method<&DOMRange::deleteContents>("deleteContents")
        .method<&DOMRange::insertNode>("insertNode:")
        .method<&DOMRange::cloneRange>("cloneRange")
        .method<&DOMRange::toString>("toString")
        .method<&DOMRange::detach>("detach");
}

}  // namespace webkit

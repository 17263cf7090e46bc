/*
 * Keeps an element's attributes, matches names against them and against tag names, and turns
 * markup into children and back. Setting, reading and removing an attribute share one key
 * function, so a name folds the same way in each. Attribute changes are counted on the document
 * here, while setInnerHTML leaves the reporting of child changes to replaceAll.
 */
#include "webkit/dom_element.h"

#include "webkit/dom_document.h"
#include "webkit/html_parser.h"
#include "webkit/html_serializer.h"

namespace webkit {

namespace {

// Touches ASCII letters alone, whatever the locale, so the other bytes of UTF-8 text pass through
// unchanged.
std::string asciiCase(std::string s, bool upper) {
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

std::string DOMElement::tagName() const { return ns_ == Namespace::HTML ? asciiCase(localName_, true) : localName_; }

bool DOMElement::isValidName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        switch (c) {
            case '\0':
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case '\f':
            case '/':
            case '>':
            case '<':
            case '=':
            case '"':
            case '\'':
                return false;
            default:
                break;
        }
    }
    return true;
}

// On an HTML element "onClick" and "onclick" name one attribute; on an SVG element "viewBox" keeps
// its capital.
std::string DOMElement::attributeKey(const std::string& name) const {
    return ns_ == Namespace::HTML ? asciiCase(name, false) : name;
}

bool DOMElement::setAttributeValue(const std::string& name, const std::string& value) {
    if (!isValidName(name)) return false;
    const std::string key = attributeKey(name);
    // Setting the value already held counts as a change too. Once the document is gone the
    // attribute is still set, just not counted.
    if (Ref<DOMDocument> doc = treeDocument()) doc->didChangeAttribute();
    for (auto& [n, v] : attrs_)
        if (n == key) {
            // Overwriting in place keeps the attribute's position in the list.
            v = value;
            return true;
        }
    attrs_.emplace_back(key, value);
    return true;
}

std::optional<std::string> DOMElement::attribute(const std::string& name) const {
    const std::string key = attributeKey(name);
    for (const auto& [n, v] : attrs_)
        if (n == key) return v;
    return std::nullopt;
}

objc::Value DOMElement::getAttribute(const std::string& name) const {
    auto v = attribute(name);
    return v ? objc::Value(*v) : objc::Value();
}

void DOMElement::removeAttribute(const std::string& name) {
    const std::string key = attributeKey(name);
    if (std::erase_if(attrs_, [&](const Attribute& a) { return a.first == key; }) == 0) return;
    if (Ref<DOMDocument> doc = treeDocument()) doc->didChangeAttribute();
}

std::string DOMElement::innerHTML() const { return serializeChildren(*this); }

std::string DOMElement::outerHTML() const { return serializeNode(*this); }

void DOMElement::setInnerHTML(const std::string& html) {
    // Markup refused for its size or nesting is garbage: nothing comes in.
    auto fragment = parseHTMLFragment(html, *this);
    replaceAll(fragment ? fragment->get() : nullptr);
}

// Answers a snapshot that holds its nodes, so unlike childNodes it does not follow later tree
// changes.
Ref<DOMNodeList> DOMElement::getElementsByTagName(const std::string& name) {
    std::vector<Ref<DOMNode>> found;
    const std::string lower = asciiCase(name, false);
    forEachDescendant(this, [&](const DOMNode* n) {
        if (n->nodeType() != ELEMENT_NODE) return;
        auto* e = const_cast<DOMElement*>(static_cast<const DOMElement*>(n));
        // "DIV" finds an HTML div, which relies on HTML local names being kept in lower case; an
        // SVG linearGradient needs its exact spelling.
        const bool match = name == "*" || (e->ns_ == Namespace::HTML ? e->localName_ == lower : e->localName_ == name);
        if (match) found.emplace_back(e);
    });
    return objc::make<DOMNodeList>(std::move(found));
}

Ref<DOMNode> DOMElement::cloneSelf() const {
    auto copy = objc::make<DOMElement>(treeDocument().get(), localName_, ns_);
    copy->attrs_ = attrs_;
    return copy;
}

}  // namespace webkit

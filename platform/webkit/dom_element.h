#pragma once
// Elements with their attributes in the order they were set.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "objc/value.h"
#include "webkit/dom_node.h"

namespace webkit {

enum class Namespace { HTML, SVG, MathML };

class DOMElement : public DOMNode {
public:
    using Attribute = std::pair<std::string, std::string>;

    DOMElement(DOMDocument* document, std::string localName, Namespace ns = Namespace::HTML)
        : DOMNode(document), localName_(std::move(localName)), ns_(ns) {}

    unsigned short nodeType() const override { return ELEMENT_NODE; }
    std::string nodeName() const override { return tagName(); }
    // HTML elements report their name upper-case ("DIV"); foreign ones as
    // written ("linearGradient").
    std::string tagName() const;
    const std::string& localName() const { return localName_; }
    Namespace elementNamespace() const { return ns_; }

    // Answers false, changing nothing, for a name that could not be written
    // back as HTML (empty, or with spaces, quotes, '=', '/', '<', '>').
    bool setAttributeValue(const std::string& name, const std::string& value);
    // The value, or nil when the attribute is absent.
    objc::Value getAttribute(const std::string& name) const;
    std::optional<std::string> attribute(const std::string& name) const;
    bool hasAttribute(const std::string& name) const { return attribute(name).has_value(); }
    void removeAttribute(const std::string& name);
    const std::vector<Attribute>& attributes() const { return attrs_; }

    std::string innerHTML() const;
    // Parses the markup as a fragment in this element's context and puts it
    // in place of the children; markup past the parser's bounds
    // (html_limits.h) leaves the element empty.
    void setInnerHTML(const std::string& html);
    std::string outerHTML() const;

    // Descendant elements with the tag name ("*" for all), in tree order.
    Ref<DOMNodeList> getElementsByTagName(const std::string& name);

    static bool isValidName(const std::string& name);

protected:
    Ref<DOMNode> cloneSelf() const override;

private:
    std::string attributeKey(const std::string& name) const;

    std::string localName_;
    Namespace ns_;
    std::vector<Attribute> attrs_;
};

}  // namespace webkit

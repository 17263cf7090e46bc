#pragma once
// Documents and document fragments. A document makes nodes and ranges and
// keeps its ranges up to date as its tree changes.
#include <cstdint>
#include <string>
#include <vector>

#include "webkit/dom_node.h"

namespace webkit {

class DOMCharacterData;
class DOMComment;
class DOMElement;
class DOMRange;
class DOMText;
class DOMDocumentFragment;

class DOMDocument : public DOMNode {
public:
    DOMDocument();
    ~DOMDocument() override;
    // An empty document (no children).
    static Ref<DOMDocument> create();
    // A whole document parsed from HTML; never fails (HTML parsing repairs
    // any input), giving at least html, head and body. Markup past the
    // parser's bounds (html_limits.h) gives just those.
    static Ref<DOMDocument> parseHTML(const std::string& html);

    unsigned short nodeType() const override { return DOCUMENT_NODE; }
    std::string nodeName() const override { return "#document"; }
    std::string textContent() const override { return {}; }
    void setTextContent(const std::string&) override {}

    // Nil for a name that is not a valid element name.
    Ref<DOMElement> createElement(const std::string& tagName);
    Ref<DOMText> createTextNode(const std::string& data);
    Ref<DOMComment> createComment(const std::string& data);
    Ref<DOMDocumentFragment> createDocumentFragment();
    Ref<DOMRange> createRange();

    DOMElement* documentElement() const;
    DOMElement* body() const;
    DOMElement* head() const;
    DOMElement* getElementById(const std::string& id) const;
    Ref<DOMNodeList> getElementsByTagName(const std::string& name);

    // --- tree-change reports that keep live ranges right ---
    void registerRange(DOMRange* range);
    void willRemoveChild(DOMNode* parent, std::size_t index, DOMNode* child);
    void didInsertChild(DOMNode* parent, std::size_t index);
    void didReplaceData(DOMCharacterData* node, std::size_t offset, std::size_t count, std::size_t newLength);
    void didSplitText(DOMText* node, std::size_t offset, DOMText* tail);
    void didChangeAttribute() { ++changes_; }
    // Grows with every change to the document's nodes, so that what is drawn
    // from the document is made again only after a change.
    std::uint64_t changeCount() const { return changes_; }

protected:
    Ref<DOMNode> cloneSelf() const override;

private:
    template <class F>
    void forEachRange(F&& f);
    std::vector<objc::WeakRef<DOMRange>> ranges_;
    std::uint64_t changes_ = 0;
};

class DOMDocumentFragment : public DOMNode {
public:
    explicit DOMDocumentFragment(DOMDocument* document) : DOMNode(document) {}
    unsigned short nodeType() const override { return DOCUMENT_FRAGMENT_NODE; }
    std::string nodeName() const override { return "#document-fragment"; }

protected:
    Ref<DOMNode> cloneSelf() const override;
};

}  // namespace webkit

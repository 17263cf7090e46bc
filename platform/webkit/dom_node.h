#pragma once
// The node tree of our DOM. A parent owns its children; a child knows its
// parent and its document without owning them, so trees never form cycles.
#include <cstddef>
#include <string>
#include <vector>

#include "objc/nsobject.h"

namespace webkit {

using objc::Ref;

class DOMDocument;
class DOMNodeList;

class DOMNode : public objc::NSObject {
public:
    enum : unsigned short {
        ELEMENT_NODE = 1,
        TEXT_NODE = 3,
        COMMENT_NODE = 8,
        DOCUMENT_NODE = 9,
        DOCUMENT_TYPE_NODE = 10,
        DOCUMENT_FRAGMENT_NODE = 11,
    };

    ~DOMNode() override;

    virtual unsigned short nodeType() const = 0;
    virtual std::string nodeName() const = 0;

    DOMNode* parentNode() const { return parent_; }
    Ref<DOMNodeList> childNodes();
    DOMNode* firstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    DOMNode* lastChild() const { return children_.empty() ? nullptr : children_.back().get(); }
    DOMNode* previousSibling() const;
    DOMNode* nextSibling() const;
    bool hasChildNodes() const { return !children_.empty(); }
    // The document that made the node; none for a document, or once that
    // document is gone.
    Ref<DOMDocument> ownerDocument() const;

    // Tree changes answer the node moved, or nil when the change is not
    // allowed (a cycle, a child of another parent, a text node in a
    // document...), in which case nothing changes.
    Ref<DOMNode> appendChild(DOMNode* node);
    Ref<DOMNode> insertBeforeRefChild(DOMNode* node, DOMNode* refChild);
    Ref<DOMNode> removeChild(DOMNode* child);
    Ref<DOMNode> replaceChildOldChild(DOMNode* newChild, DOMNode* oldChild);

    // Elements and fragments: the text of all descendant text nodes;
    // character data: its data; documents and doctypes: empty.
    virtual std::string textContent() const;
    virtual void setTextContent(const std::string& text);

    virtual Ref<DOMNode> cloneNode(bool deep) const;
    bool contains(const DOMNode* other) const { return other && isInclusiveAncestorOf(other); }

    // --- for the C++ side of the DOM ---
    const std::vector<Ref<DOMNode>>& children() const { return children_; }
    // Boundary-point length: UTF-16 units of character data, else children.
    virtual std::size_t nodeLength() const { return children_.size(); }
    std::size_t indexInParent() const;
    const DOMNode* root() const;
    bool isInclusiveAncestorOf(const DOMNode* other) const;
    bool isCharacterData() const { return nodeType() == TEXT_NODE || nodeType() == COMMENT_NODE; }
    // Removes every child and inserts the given node (when not null); a
    // fragment's children are moved in.
    void replaceAll(DOMNode* node);
    // The document that tree changes report to: a document itself, else the
    // owner document.
    Ref<DOMDocument> treeDocument() const;
    // For builders of fresh trees (the parser): appends a new, detached
    // node without the checks and range upkeep of appendChild.
    void appendUnchecked(Ref<DOMNode> child);

protected:
    explicit DOMNode(DOMDocument* document);
    // A copy of this node alone, in the same document.
    virtual Ref<DOMNode> cloneSelf() const = 0;

private:
    friend class DOMDocument;
    friend class DOMText;
    friend class DOMRange;

    bool canInsert(const DOMNode* node, const DOMNode* child, const DOMNode* replaced) const;
    // Moves a node (a fragment's children) in before `child` (null: at the
    // end); checked already.
    void insertChecked(DOMNode* node, DOMNode* child);
    void insertOne(Ref<DOMNode> node, std::size_t index);
    void removeAt(std::size_t index);
    void adopt(DOMDocument* document);

    DOMNode* parent_ = nullptr;
    std::vector<Ref<DOMNode>> children_;
    objc::WeakRef<DOMDocument> document_;
};

// The children of a node, live: reads always see the current children.
class DOMNodeList : public objc::NSObject {
public:
    DOMNodeList() = default;
    explicit DOMNodeList(Ref<DOMNode> owner) : owner_(std::move(owner)) {}
    explicit DOMNodeList(std::vector<Ref<DOMNode>> fixed) : fixed_(std::move(fixed)), isFixed_(true) {}
    std::size_t length() const;
    Ref<DOMNode> item(std::size_t index) const;

private:
    Ref<DOMNode> owner_;
    std::vector<Ref<DOMNode>> fixed_;
    bool isFixed_ = false;
};

// Visits the descendants of a node in tree order, without recursion.
template <class F>
void forEachDescendant(const DOMNode* root, F&& visit) {
    std::vector<const DOMNode*> work;
    for (auto it = root->children().rbegin(); it != root->children().rend(); ++it) work.push_back(it->get());
    while (!work.empty()) {
        const DOMNode* n = work.back();
        work.pop_back();
        visit(n);
        for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) work.push_back(it->get());
    }
}

}  // namespace webkit

/*
 * Carries out the edits of the node tree and the walks that answer questions about it. The public
 * calls check a move first, then hand it to insertChecked, which breaks it down into removeAt and
 * insertOne. Those two report to the document before they touch the child list, so the document
 * sees the tree as it was. Cloning and appendUnchecked build trees without such reports. Parent
 * links are plain pointers and must be cleared whenever a child leaves its parent.
 */
#include "webkit/dom_node.h"

#include <algorithm>

#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/dom_text.h"

namespace webkit {

DOMNode::DOMNode(DOMDocument* document) : document_(document) {}

DOMNode::~DOMNode() {
    // Tear the subtree down without recursion, so that a deeply nested
    // document cannot exhaust the stack; children still held elsewhere
    // survive, detached.
    std::vector<Ref<DOMNode>> work;
    auto take = [&work](std::vector<Ref<DOMNode>>& from) {
        for (auto& c : from) {
            // The link does not own the parent, so a child that lives on would otherwise point at
            // a destroyed node.
            c->parent_ = nullptr;
            work.push_back(std::move(c));
        }
        from.clear();
    };
    take(children_);
    while (!work.empty()) {
        Ref<DOMNode> n = std::move(work.back());
        work.pop_back();
        // A count of 1 means that this local reference is the last. Its children are taken first,
        // so its own destructor finds none and does not nest. A node held elsewhere keeps its
        // subtree.
        if (n->retainCount() == 1) take(n->children_);
    }
}

Ref<DOMNodeList> DOMNode::childNodes() { return objc::make<DOMNodeList>(Ref<DOMNode>(this)); }

// Scans the siblings, so the cost grows with their number. A node without a parent answers 0, the
// same as a first child.
std::size_t DOMNode::indexInParent() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const Ref<DOMNode>& c) { return c.get() == this; });
    return static_cast<std::size_t>(it - siblings.begin());
}

DOMNode* DOMNode::previousSibling() const {
    if (!parent_) return nullptr;
    const std::size_t i = indexInParent();
    return i == 0 ? nullptr : parent_->children_[i - 1].get();
}

DOMNode* DOMNode::nextSibling() const {
    if (!parent_) return nullptr;
    const std::size_t i = indexInParent() + 1;
    return i < parent_->children_.size() ? parent_->children_[i].get() : nullptr;
}

Ref<DOMDocument> DOMNode::ownerDocument() const {
    if (nodeType() == DOCUMENT_NODE) return nullptr;
    return document_.lock();
}

Ref<DOMDocument> DOMNode::treeDocument() const {
    if (nodeType() == DOCUMENT_NODE) return Ref<DOMDocument>(static_cast<DOMDocument*>(const_cast<DOMNode*>(this)));
    return document_.lock();
}

const DOMNode* DOMNode::root() const {
    const DOMNode* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

bool DOMNode::isInclusiveAncestorOf(const DOMNode* other) const {
    for (const DOMNode* n = other; n; n = n->parent_)
        if (n == this) return true;
    return false;
}

bool DOMNode::canInsert(const DOMNode* node, const DOMNode* child, const DOMNode* replaced) const {
    const unsigned short self = nodeType();
    if (self != DOCUMENT_NODE && self != DOCUMENT_FRAGMENT_NODE && self != ELEMENT_NODE) return false;
    // The test includes the node itself. A cycle would make parents own each other and never be
    // freed.
    if (!node || node->isInclusiveAncestorOf(this)) return false;
    if (child && child->parent_ != this) return false;
    const unsigned short kind = node->nodeType();
    if (kind == DOCUMENT_NODE) return false;
    if (kind == TEXT_NODE && self == DOCUMENT_NODE) return false;
    if (kind == DOCUMENT_TYPE_NODE && self != DOCUMENT_NODE) return false;
    if (self != DOCUMENT_NODE) return true;

    // A document holds at most one element and one doctype, and no text.
    auto countOf = [replaced](const DOMNode* parent, unsigned short type) {
        // The node about to be replaced is not counted, so a document's only element can give way
        // to another.
        return std::count_if(parent->children_.begin(), parent->children_.end(),
                             [&](const Ref<DOMNode>& c) { return c.get() != replaced && c->nodeType() == type; });
    };
    if (kind == DOCUMENT_FRAGMENT_NODE) {
        const auto elements = countOf(node, ELEMENT_NODE);
        if (elements > 1 || countOf(node, TEXT_NODE) > 0) return false;
        // A fragment with one element fits only a document that has none; one with just comments
        // always fits.
        return elements == 0 || countOf(this, ELEMENT_NODE) == 0;
    }
    if (kind == ELEMENT_NODE) return countOf(this, ELEMENT_NODE) == 0;
    if (kind == DOCUMENT_TYPE_NODE) return countOf(this, DOCUMENT_TYPE_NODE) == 0;
    return true;
}

void DOMNode::adopt(DOMDocument* document) {
    // A node already of this document is taken to have a subtree of the same document, so the walk
    // is skipped. A null document leaves the nodes with the one they had.
    if (!document || document_.refersTo(document)) return;
    std::vector<DOMNode*> work{this};
    while (!work.empty()) {
        DOMNode* n = work.back();
        work.pop_back();
        n->document_ = document;
        for (auto& c : n->children_) work.push_back(c.get());
    }
}

// The node must already be out of its old parent, as nothing here removes it from there. The index
// counts the children before the insertion.
void DOMNode::insertOne(Ref<DOMNode> node, std::size_t index) {
    Ref<DOMDocument> doc = treeDocument();
    node->adopt(doc.get());
    if (doc) doc->didInsertChild(this, index);
    node->parent_ = this;
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
}

void DOMNode::removeAt(std::size_t index) {
    if (Ref<DOMDocument> doc = treeDocument()) doc->willRemoveChild(this, index, children_[index].get());
    // Holds the node past the erase, so that its parent link is cleared while it is surely alive.
    Ref<DOMNode> gone = std::move(children_[index]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    gone->parent_ = nullptr;
}

void DOMNode::insertChecked(DOMNode* node, DOMNode* child) {
    Ref<DOMNode> keepChild(child);
    if (node->nodeType() == DOCUMENT_FRAGMENT_NODE) {
        // The copied references keep the children alive while the fragment lets go of them.
        std::vector<Ref<DOMNode>> moving = node->children_;
        // From the back, so that a large fragment empties in linear time.
        while (!node->children_.empty()) node->removeAt(node->children_.size() - 1);
        std::size_t index = child ? child->indexInParent() : children_.size();
        for (auto& m : moving) insertOne(std::move(m), index++);
        return;
    }
    Ref<DOMNode> moving(node);
    if (node->parent_) node->parent_->removeAt(node->indexInParent());
    // Looked up after the removal, which may have shifted this list. Moving a before c in [a, b,
    // c] leaves [b, c] first, so the index is 1 and the result [b, a, c].
    const std::size_t index = child && child->parent_ == this ? child->indexInParent() : children_.size();
    insertOne(std::move(moving), index);
}

Ref<DOMNode> DOMNode::appendChild(DOMNode* node) { return insertBeforeRefChild(node, nullptr); }

Ref<DOMNode> DOMNode::insertBeforeRefChild(DOMNode* node, DOMNode* refChild) {
    if (!canInsert(node, refChild, nullptr)) return nullptr;
    // A node put before itself would lose its reference point on removal; its next sibling brings
    // it back to the same place.
    if (refChild == node) refChild = node->nextSibling();
    Ref<DOMNode> result(node);
    insertChecked(node, refChild);
    return result;
}

Ref<DOMNode> DOMNode::removeChild(DOMNode* child) {
    if (!child || child->parent_ != this) return nullptr;
    Ref<DOMNode> result(child);
    removeAt(child->indexInParent());
    return result;
}

Ref<DOMNode> DOMNode::replaceChildOldChild(DOMNode* newChild, DOMNode* oldChild) {
    if (!oldChild || oldChild->parent_ != this || !canInsert(newChild, nullptr, oldChild)) return nullptr;
    Ref<DOMNode> result(oldChild);
    if (newChild == oldChild) return result;
    DOMNode* reference = oldChild->nextSibling();
    // The new child leaves its place too, so it cannot mark the spot. Replacing old by new in
    // [old, new, c] uses c and gives [new, c].
    if (reference == newChild) reference = newChild->nextSibling();
    removeAt(oldChild->indexInParent());
    insertChecked(newChild, reference);
    return result;
}

void DOMNode::replaceAll(DOMNode* node) {
    // The node may be a descendant held by nothing but this subtree. No check is made here, so
    // callers must pass a node that fits.
    Ref<DOMNode> keep(node);
    while (!children_.empty()) removeAt(children_.size() - 1);
    if (node) insertChecked(node, nullptr);
}

std::string DOMNode::textContent() const {
    std::string out;
    forEachDescendant(this, [&out](const DOMNode* n) {
        if (n->nodeType() == TEXT_NODE) out += static_cast<const DOMText*>(n)->data();
    });
    return out;
}

// The child's document is not set here, so it should have been made for this tree's document.
void DOMNode::appendUnchecked(Ref<DOMNode> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void DOMNode::setTextContent(const std::string& text) {
    Ref<DOMDocument> doc = treeDocument();
    if (text.empty() || !doc) {
        replaceAll(nullptr);
        // Without a document the text node is made with none. Empty text leaves no child at all
        // rather than an empty text node.
        if (!text.empty()) insertChecked(objc::make<DOMText>(nullptr, text).get(), nullptr);
        return;
    }
    replaceAll(doc->createTextNode(text).get());
}

Ref<DOMNode> DOMNode::cloneNode(bool deep) const {
    Ref<DOMNode> copy = cloneSelf();
    if (!deep) return copy;
    // Taken from the copy: when a document is cloned, the new children belong to the new document.
    Ref<DOMDocument> doc = copy->treeDocument();
    std::vector<std::pair<const DOMNode*, DOMNode*>> work{{this, copy.get()}};
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        for (auto& c : from->children_) {
            Ref<DOMNode> child = c->cloneSelf();
            child->document_ = doc.get();
            child->parent_ = to;
            to->children_.push_back(child);
            work.emplace_back(c.get(), child.get());
        }
    }
    return copy;
}

std::size_t DOMNodeList::length() const {
    if (isFixed_) return fixed_.size();
    return owner_ ? owner_->children().size() : 0;
}

Ref<DOMNode> DOMNodeList::item(std::size_t index) const {
    // With neither an owner nor fixed nodes, the empty fixed list stands in, and each index
    // answers null.
    const auto& nodes = isFixed_ ? fixed_ : owner_ ? owner_->children() : fixed_;
    return index < nodes.size() ? nodes[index] : nullptr;
}

}  // namespace webkit

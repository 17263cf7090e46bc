/*
 * Holds a stretch of the tree between two boundary points, each a node with an offset, and reads
 * or edits what lies between. The setters keep both points in one tree and in order by dragging
 * the other one along when needed. The order comes from compare, on which contains builds, and
 * deletion and text extraction build on contains in turn. Edits go through the node and text calls
 * that report to the document, so the range's own points may move while an edit is under way.
 */
#include "webkit/dom_range.h"

#include <vector>

#include "webkit/dom_document.h"
#include "webkit/dom_text.h"

namespace webkit {

namespace {

std::vector<const DOMNode*> pathFromRoot(const DOMNode* n) {
    std::vector<const DOMNode*> path;
    for (; n; n = n->parentNode()) path.push_back(n);
    return {path.rbegin(), path.rend()};
}

}  // namespace

DOMRange::DOMRange(DOMDocument* document) : document_(document) {
    start_.node = document;
    end_.node = document;
}

Ref<DOMRange> DOMRange::create(DOMDocument* document) {
    auto range = objc::make<DOMRange>(document);
    // The document holds its ranges weakly, so registering does not keep one alive. A range made
    // by the constructor alone is not registered.
    if (document) document->registerRange(range.get());
    return range;
}

int DOMRange::compare(const DOMNode* a, std::size_t aOffset, const DOMNode* b, std::size_t bOffset) {
    if (a == b) return aOffset < bOffset ? -1 : aOffset > bOffset ? 1 : 0;
    const auto pa = pathFromRoot(a);
    const auto pb = pathFromRoot(b);
    if (pa.front() != pb.front()) return -1;  // different trees have no order; callers check first
    std::size_t k = 1;
    while (k < pa.size() && k < pb.size() && pa[k] == pb[k]) ++k;
    // The point in a falls before the child at its offset. With aOffset 2, a node within child 1
    // comes earlier (answer 1) and one within child 2 comes later (answer -1).
    if (k == pa.size()) return pb[k]->indexInParent() < aOffset ? 1 : -1;  // a is an ancestor of b
    // The mirror case: a within child 1 of b comes before bOffset 2, as 1 < 2.
    if (k == pb.size()) return pa[k]->indexInParent() < bOffset ? -1 : 1;  // b is an ancestor of a
    // Neither holds the other, so both paths have a node at k, and these two are siblings.
    return pa[k]->indexInParent() < pb[k]->indexInParent() ? -1 : 1;
}

// Can be the start node itself; null when the two points share no tree.
DOMNode* DOMRange::commonAncestorContainer() const {
    DOMNode* n = start_.node.get();
    while (n && !n->isInclusiveAncestorOf(end_.node.get())) n = n->parentNode();
    return n;
}

bool DOMRange::setStartOffset(DOMNode* node, std::size_t offset) {
    if (!node || node->nodeType() == DOMNode::DOCUMENT_TYPE_NODE || offset > node->nodeLength()) return false;
    // The roots are compared first because compare gives no real order across trees. A start set
    // past the end, or in another tree, collapses the range there: (p, 1) to (p, 3) with the start
    // set to (p, 5) becomes (p, 5) twice.
    if (!end_.node || node->root() != end_.node->root() || compare(node, offset, end_.node.get(), end_.offset) > 0)
        end_ = {Ref<DOMNode>(node), offset};
    start_ = {Ref<DOMNode>(node), offset};
    return true;
}

bool DOMRange::setEndOffset(DOMNode* node, std::size_t offset) {
    if (!node || node->nodeType() == DOMNode::DOCUMENT_TYPE_NODE || offset > node->nodeLength()) return false;
    // Same rule the other way round: an end set before the start pulls the start back to it.
    if (!start_.node || node->root() != start_.node->root() ||
        compare(node, offset, start_.node.get(), start_.offset) < 0)
        start_ = {Ref<DOMNode>(node), offset};
    end_ = {Ref<DOMNode>(node), offset};
    return true;
}

bool DOMRange::setStartBefore(DOMNode* node) {
    DOMNode* parent = node ? node->parentNode() : nullptr;
    return parent && setStartOffset(parent, node->indexInParent());
}

bool DOMRange::setStartAfter(DOMNode* node) {
    DOMNode* parent = node ? node->parentNode() : nullptr;
    return parent && setStartOffset(parent, node->indexInParent() + 1);
}

bool DOMRange::setEndBefore(DOMNode* node) {
    DOMNode* parent = node ? node->parentNode() : nullptr;
    return parent && setEndOffset(parent, node->indexInParent());
}

bool DOMRange::setEndAfter(DOMNode* node) {
    DOMNode* parent = node ? node->parentNode() : nullptr;
    return parent && setEndOffset(parent, node->indexInParent() + 1);
}

// Both points lie in the parent, around the node: the child at index 2 gives offsets 2 and 3. A
// node without a parent cannot be selected.
bool DOMRange::selectNode(DOMNode* node) {
    DOMNode* parent = node ? node->parentNode() : nullptr;
    if (!parent) return false;
    const std::size_t i = node->indexInParent();
    start_ = {Ref<DOMNode>(parent), i};
    end_ = {Ref<DOMNode>(parent), i + 1};
    return true;
}

bool DOMRange::selectNodeContents(DOMNode* node) {
    if (!node || node->nodeType() == DOMNode::DOCUMENT_TYPE_NODE) return false;
    start_ = {Ref<DOMNode>(node), 0};
    end_ = {Ref<DOMNode>(node), node->nodeLength()};
    return true;
}

void DOMRange::collapse(bool toStart) {
    if (toStart) end_ = start_;
    else start_ = end_;
}

// True only for a node that lies wholly inside. In a range from (p, 1) to (p, 3) children 1 and 2
// qualify and child 3 does not. The boundary nodes themselves never do, since their own start or
// end is not strictly inside.
bool DOMRange::contains(const DOMNode* node) const {
    return start_.node && node->root() == start_.node->root() &&
           compare(node, 0, start_.node.get(), start_.offset) > 0 &&
           compare(node, node->nodeLength(), end_.node.get(), end_.offset) < 0;
}

void DOMRange::deleteContents() {
    if (collapsed() || !start_.node || !end_.node) return;
    // Copies of the boundaries, since the edits below may move the live ones; the references also
    // keep both nodes alive.
    const Ref<DOMNode> startNode = start_.node;
    const Ref<DOMNode> endNode = end_.node;
    const std::size_t startOffset = start_.offset;
    const std::size_t endOffset = end_.offset;

    if (startNode == endNode && startNode->isCharacterData()) {
        // In "abcdef" from 2 to 5, 3 units go and "abf" remains.
        static_cast<DOMCharacterData*>(startNode.get())->deleteDataLength(startOffset, endOffset - startOffset);
        collapse(true);
        return;
    }

    // Whole nodes inside the range, outermost only. Only nodes on the paths
    // to the two boundaries can hold contained nodes without being
    // contained themselves.
    std::vector<Ref<DOMNode>> doomed;
    // Collected in full before anything is removed, because contains needs the boundaries and
    // indexes of the untouched tree. A contained node is not entered, as its descendants leave
    // with it.
    std::vector<DOMNode*> work;
    if (DOMNode* common = commonAncestorContainer()) work.push_back(common);
    while (!work.empty()) {
        DOMNode* n = work.back();
        work.pop_back();
        for (const auto& c : n->children()) {
            if (contains(c.get())) doomed.push_back(c);
            else if (c->isInclusiveAncestorOf(startNode.get()) || c->isInclusiveAncestorOf(endNode.get()))
                work.push_back(c.get());
        }
    }

    // Where the range ends up: just after the part of the start's branch
    // that survives.
    Ref<DOMNode> newNode;
    std::size_t newOffset = 0;
    if (startNode->isInclusiveAncestorOf(endNode.get())) {
        newNode = startNode;
        newOffset = startOffset;
    } else {
        DOMNode* reference = startNode.get();
        // Climbs to the topmost ancestor of the start that does not hold the end. From a text in a
        // body's child 0 to one in its child 2, this is child 0, and the range ends up at (body,
        // 1). Only nodes after that child are removed from the body, so the offset stays right.
        while (reference->parentNode() && !reference->parentNode()->isInclusiveAncestorOf(endNode.get()))
            reference = reference->parentNode();
        newNode = reference->parentNode();
        newOffset = reference->indexInParent() + 1;
    }

    if (startNode->isCharacterData()) {
        auto* text = static_cast<DOMCharacterData*>(startNode.get());
        // The start keeps its head: "hello" from offset 2 leaves "he".
        text->deleteDataLength(startOffset, text->length() - startOffset);
    }
    for (auto& n : doomed)
        if (DOMNode* parent = n->parentNode()) parent->removeChild(n.get());
    // The end keeps its tail: "world" up to offset 3 leaves "ld".
    if (endNode->isCharacterData()) static_cast<DOMCharacterData*>(endNode.get())->deleteDataLength(0, endOffset);

    if (newNode) {
        // Set outright, whatever the edits have done to the live points.
        start_ = {newNode, newOffset};
        end_ = start_;
    }
}

bool DOMRange::insertNode(DOMNode* node) {
    const Ref<DOMNode> start = start_.node;
    if (!node || !start) return false;
    const unsigned short type = start->nodeType();
    // A comment cannot take the node, a text without a parent has nowhere to put the two halves,
    // and a node cannot go into itself.
    if (type == DOMNode::COMMENT_NODE || (type == DOMNode::TEXT_NODE && !start->parentNode()) || start == node)
        return false;

    Ref<DOMNode> reference;
    Ref<DOMNode> parent;
    if (type == DOMNode::TEXT_NODE) {
        reference = start;
        parent = start->parentNode();
    } else {
        const auto& kids = start->children();
        // At the end of the children the reference stays null, which means append.
        if (start_.offset < kids.size()) reference = kids[start_.offset];
        parent = start;
    }
    // Asked before the text is split, so that a refusal leaves the tree unchanged.
    if (!parent->canInsert(node, reference.get(), nullptr)) return false;

    const Ref<DOMNode> keep(node);
    // The tail becomes the reference, so the node lands between the halves: "abcd" at 1 gives "a",
    // the node, "bcd".
    if (type == DOMNode::TEXT_NODE) reference = static_cast<DOMText*>(start.get())->splitText(start_.offset);
    if (reference.get() == node) reference = node->nextSibling();
    // Taken out before the offset is worked out, because an earlier place under the same parent
    // would shift the reference by one.
    if (DOMNode* oldParent = node->parentNode()) oldParent->removeChild(node);
    std::size_t newOffset = reference ? reference->indexInParent() : parent->nodeLength();
    // Counted before the insertion, which empties a fragment: three children put in at index 2
    // give 5.
    newOffset += node->nodeType() == DOMNode::DOCUMENT_FRAGMENT_NODE ? node->nodeLength() : 1;
    parent->insertChecked(node, reference.get());
    // A collapsed range grows to take in what was inserted.
    if (collapsed()) end_ = {parent, newOffset};
    return true;
}

Ref<DOMRange> DOMRange::cloneRange() const {
    // Made through create so that the copy is registered with the document as well.
    Ref<DOMRange> copy = create(document_.lock().get());
    copy->start_ = start_;
    copy->end_ = end_;
    return copy;
}

std::string DOMRange::toString() const {
    if (!start_.node || !end_.node) return {};
    // The min keeps the unsigned subtraction from wrapping: an end of 2 with a start of 5 gives a
    // length of 0.
    if (start_.node == end_.node && start_.node->nodeType() == DOMNode::TEXT_NODE)
        return static_cast<DOMText*>(start_.node.get())
            ->substringDataLength(start_.offset, end_.offset - std::min(end_.offset, start_.offset));
    std::string out;
    if (start_.node->nodeType() == DOMNode::TEXT_NODE) {
        auto* t = static_cast<DOMText*>(start_.node.get());
        out += t->substringDataLength(start_.offset, t->length());
    }
    if (DOMNode* common = commonAncestorContainer()) {
        // The boundary texts are not contained, so their parts are not added twice. "abc" from 1,
        // "def" and "ghi" up to 2 give "bcdefgh".
        forEachDescendant(common, [&](const DOMNode* n) {
            if (n->nodeType() == DOMNode::TEXT_NODE && contains(n)) out += static_cast<const DOMText*>(n)->data();
        });
    }
    if (end_.node->nodeType() == DOMNode::TEXT_NODE)
        out += static_cast<DOMText*>(end_.node.get())->substringDataLength(0, end_.offset);
    return out;
}

}  // namespace webkit

#pragma once
// A range between two boundary points (a node and an offset into it). Ranges
// made by a document stay right while its tree changes.
#include <cstddef>
#include <string>

#include "webkit/dom_document.h"
#include "webkit/dom_node.h"

namespace webkit {

class DOMDocument;

struct BoundaryPoint {
    Ref<DOMNode> node;
    std::size_t offset = 0;
};

class DOMRange : public objc::NSObject {
public:
    // Collapsed at the start of the document.
    explicit DOMRange(DOMDocument* document);
    static Ref<DOMRange> create(DOMDocument* document);

    DOMNode* startContainer() const { return start_.node.get(); }
    std::size_t startOffset() const { return start_.offset; }
    DOMNode* endContainer() const { return end_.node.get(); }
    std::size_t endOffset() const { return end_.offset; }
    bool collapsed() const { return start_.node == end_.node && start_.offset == end_.offset; }
    DOMNode* commonAncestorContainer() const;

    // These answer false, changing nothing, for no node, a document type or
    // an offset past the node's length. A start after the end (or in another
    // tree) moves the end along, and the other way round.
    bool setStartOffset(DOMNode* node, std::size_t offset);
    bool setEndOffset(DOMNode* node, std::size_t offset);
    bool setStartBefore(DOMNode* node);
    bool setStartAfter(DOMNode* node);
    bool setEndBefore(DOMNode* node);
    bool setEndAfter(DOMNode* node);
    bool selectNode(DOMNode* node);
    bool selectNodeContents(DOMNode* node);
    // YES: to the start; NO: to the end.
    void collapse(bool toStart);

    // Removes what the range selects; text at the edges is cut, the rest
    // kept. The range ends collapsed where the content was.
    void deleteContents();
    // Inserts the node (a fragment's children) at the start, cutting a text
    // node there in two. A collapsed range then ends after what was
    // inserted. Answers false, changing nothing, when the insertion is not
    // allowed.
    bool insertNode(DOMNode* node);

    Ref<DOMRange> cloneRange() const;
    // The selected text.
    std::string toString() const;
    void detach() {}

    // --- kept right by the document ---
    BoundaryPoint& start() { return start_; }
    BoundaryPoint& end() { return end_; }

    // -1, 0 or 1 as the first point is before, equal to or after the second.
    static int compare(const DOMNode* a, std::size_t aOffset, const DOMNode* b, std::size_t bOffset);

private:
    bool contains(const DOMNode* node) const;

    objc::WeakRef<DOMDocument> document_;
    BoundaryPoint start_;
    BoundaryPoint end_;
};

}  // namespace webkit

/*
 * Creates and searches the nodes of a document and keeps its live ranges valid while the tree
 * changes. The create methods hand out nodes made for this document but not yet placed in its
 * tree. Tree and text edits are announced through the will and did methods at the end, which count
 * the change and pass a correction to forEachRange, applied to both ends of the registered ranges
 * still alive.
 */
#include "webkit/dom_document.h"

#include <algorithm>
#include <utility>

#include "webkit/dom_element.h"
#include "webkit/dom_range.h"
#include "webkit/dom_text.h"
#include "webkit/html_parser.h"

namespace webkit {

namespace {

// Changes A to Z alone, whatever the locale, so the bytes of non-ASCII characters stay intact.
std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Without a name the first element of any namespace matches; with one it must be an HTML element.
// Text and comments are skipped.
DOMElement* firstElementChild(const DOMNode* parent, const char* localName = nullptr) {
    for (auto& c : parent->children()) {
        if (c->nodeType() != DOMNode::ELEMENT_NODE) continue;
        auto* e = static_cast<DOMElement*>(c.get());
        if (!localName || (e->elementNamespace() == Namespace::HTML && e->localName() == localName)) return e;
    }
    return nullptr;
}

}  // namespace

DOMDocument::DOMDocument() : DOMNode(nullptr) {}
DOMDocument::~DOMDocument() = default;

Ref<DOMDocument> DOMDocument::create() { return objc::make<DOMDocument>(); }

Ref<DOMDocument> DOMDocument::parseHTML(const std::string& html) {
    // Markup refused for its size or nesting is garbage: an empty page.
    auto parsed = parseHTMLDocument(html);
    // The fallback's result is unwrapped unchecked, so the parser has to accept an empty string.
    return parsed ? std::move(parsed).value() : parseHTMLDocument(std::string()).value();
}

Ref<DOMElement> DOMDocument::createElement(const std::string& tagName) {
    // An invalid name gives null, so callers must check the result.
    if (!DOMElement::isValidName(tagName)) return nullptr;
    return objc::make<DOMElement>(this, asciiLower(tagName));
}

Ref<DOMText> DOMDocument::createTextNode(const std::string& data) { return objc::make<DOMText>(this, data); }

Ref<DOMComment> DOMDocument::createComment(const std::string& data) { return objc::make<DOMComment>(this, data); }

Ref<DOMDocumentFragment> DOMDocument::createDocumentFragment() { return objc::make<DOMDocumentFragment>(this); }

Ref<DOMRange> DOMDocument::createRange() { return DOMRange::create(this); }

DOMElement* DOMDocument::documentElement() const { return firstElementChild(this); }

DOMElement* DOMDocument::body() const {
    DOMElement* html = documentElement();
    if (!html) return nullptr;
    for (auto& c : html->children()) {
        if (c->nodeType() != ELEMENT_NODE) continue;
        auto* e = static_cast<DOMElement*>(c.get());
        // Looks at direct children of the root, and the first body or frameset wins; one nested
        // deeper is not found.
        if (e->elementNamespace() == Namespace::HTML && (e->localName() == "body" || e->localName() == "frameset"))
            return e;
    }
    return nullptr;
}

DOMElement* DOMDocument::head() const {
    DOMElement* html = documentElement();
    return html ? firstElementChild(html, "head") : nullptr;
}

DOMElement* DOMDocument::getElementById(const std::string& id) const {
    DOMElement* found = nullptr;
    if (id.empty()) return nullptr;
    forEachDescendant(this, [&](const DOMNode* n) {
        // The walk cannot be stopped early, so once a match is found the remaining nodes are
        // passed over and the first one visited is kept.
        if (found || n->nodeType() != ELEMENT_NODE) return;
        auto* e = const_cast<DOMElement*>(static_cast<const DOMElement*>(n));
        if (e->attribute("id") == id) found = e;
    });
    return found;
}

Ref<DOMNodeList> DOMDocument::getElementsByTagName(const std::string& name) {
    DOMElement* html = documentElement();
    if (!html) return objc::make<DOMNodeList>(std::vector<Ref<DOMNode>>{});
    Ref<DOMNodeList> inner = html->getElementsByTagName(name);
    std::vector<Ref<DOMNode>> all;
    // The root is tested here and put ahead of the matches found inside it. An HTML root compares
    // with the name in lower case, so "HTML" matches; a root of another namespace needs the exact
    // name.
    if (name == "*" || (html->elementNamespace() == Namespace::HTML ? html->localName() == asciiLower(name)
                                                                    : html->localName() == name))
        all.emplace_back(html);
    for (std::size_t i = 0; i < inner->length(); ++i) all.push_back(inner->item(i));
    return objc::make<DOMNodeList>(std::move(all));
}

Ref<DOMNode> DOMDocument::cloneSelf() const { return objc::make<DOMDocument>(); }

Ref<DOMNode> DOMDocumentFragment::cloneSelf() const { return objc::make<DOMDocumentFragment>(treeDocument().get()); }

// --- live ranges ---

void DOMDocument::registerRange(DOMRange* range) { ranges_.emplace_back(range); }

template <class F>
void DOMDocument::forEachRange(F&& f) {
    // The document holds its ranges weakly, so dead entries are swept here before each pass. The
    // walk then uses a copy, which stays valid if ranges_ changes meanwhile.
    std::erase_if(ranges_, [](const objc::WeakRef<DOMRange>& w) { return w.expired(); });
    const auto snapshot = ranges_;
    for (const auto& w : snapshot)
        if (Ref<DOMRange> r = w.lock()) {
            f(r->start());
            f(r->end());
        }
}

void DOMDocument::willRemoveChild(DOMNode* parent, std::size_t index, DOMNode* child) {
    ++changes_;
    forEachRange([&](BoundaryPoint& bp) {
        // A point inside the removed subtree moves to where the child stood. In the parent,
        // removing child 2 turns offset 5 into 4 and leaves 2 alone.
        if (child->isInclusiveAncestorOf(bp.node.get())) {
            bp.node = parent;
            bp.offset = index;
        } else if (bp.node.get() == parent && bp.offset > index) {
            --bp.offset;
        }
    });
}

void DOMDocument::didInsertChild(DOMNode* parent, std::size_t index) {
    ++changes_;
    forEachRange([&](BoundaryPoint& bp) {
        // A point exactly at the insertion place stays before the new child: inserting at 2 keeps
        // offset 2 and turns 3 into 4.
        if (bp.node.get() == parent && bp.offset > index) ++bp.offset;
    });
}

void DOMDocument::didReplaceData(DOMCharacterData* node, std::size_t offset, std::size_t count, std::size_t newLength) {
    ++changes_;
    forEachRange([&](BoundaryPoint& bp) {
        if (bp.node.get() != node) return;
        // Points within the replaced stretch fall back to its start, and later ones shift by the
        // change in length. Replacing 4 units at 3 with 2 sends offsets 4 to 7 to 3, and 8 to 6.
        if (bp.offset > offset && bp.offset <= offset + count) bp.offset = offset;
        else if (bp.offset > offset + count) bp.offset = bp.offset + newLength - count;
    });
}

void DOMDocument::didSplitText(DOMText* node, std::size_t offset, DOMText* tail) {
    ++changes_;
    DOMNode* parent = node->parentNode();
    // The tail must already be inserted, because didInsertChild leaves a point equal to the
    // insertion index alone and the branch below moves it past the tail. Splitting child 2 at 4
    // turns text offset 6 into 2 in the tail, and parent offset 3 into 4.
    const std::size_t after = node->indexInParent() + 1;
    forEachRange([&](BoundaryPoint& bp) {
        if (bp.node.get() == node && bp.offset > offset) {
            bp.node = tail;
            bp.offset -= offset;
        } else if (parent && bp.node.get() == parent && bp.offset == after) {
            ++bp.offset;
        }
    });
}

}  // namespace webkit

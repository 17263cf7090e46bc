/*
 * Turns HTML text into DOM nodes with the gumbo library, as a whole document or as a fragment read
 * in the context of an element. Both entry points first check the markup against the limits, then
 * let Parse run gumbo on memory from an Arena, and have build copy the result into the DOM.
 * Gumbo's tree lives in the arena and points into the source string, so the copy must be finished
 * while both exist. Copying and freeing use loops, so the depth of the tree costs no stack.
 */
#include "webkit/html_parser.h"

#include <gumbo.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/dom_text.h"
#include "webkit/html_limits.h"

namespace webkit {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Namespace namespaceOf(GumboNamespaceEnum ns) {
    switch (ns) {
        case GUMBO_NAMESPACE_SVG:
            return Namespace::SVG;
        case GUMBO_NAMESPACE_MATHML:
            return Namespace::MathML;
        default:
            return Namespace::HTML;
    }
}

// Tags gumbo knows have a fixed name. For others only the source text is left: `<My-Tag x=1>` is
// cut down to `My-Tag` and then lowered to `my-tag`.
std::string elementName(const GumboElement& e) {
    std::string name;
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(e.tag);
    } else {
        // A copy, because the next call narrows the piece in place.
        GumboStringPiece piece = e.original_tag;
        gumbo_tag_from_original_text(&piece);
        name = lower(std::string_view(piece.data ? piece.data : "", piece.length));
    }
    // SVG names keep their mixed case, so `foreignobject` becomes `foreignObject`. Null means the
    // name needs no change.
    if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
        GumboStringPiece piece{name.data(), name.size()};
        if (const char* adjusted = gumbo_normalize_svg_tagname(&piece)) name = adjusted;
    }
    return name;
}

// Gumbo splits a namespaced attribute into a namespace and a local name; this puts the prefix
// back, so `xlink:href` does not end up as `href`. A plain `xmlns` has no prefix to restore.
std::string attributeName(const GumboAttribute& a) {
    switch (a.attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            return std::string("xlink:") + a.name;
        case GUMBO_ATTR_NAMESPACE_XML:
            return std::string("xml:") + a.name;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            return std::string(a.name) == "xmlns" ? "xmlns" : std::string("xmlns:") + a.name;
        default:
            return a.name;
    }
}

// The node's type selects the union member, so this may only be called for documents, elements and
// templates; a text node has no child list to read.
const GumboVector& childrenOf(const GumboNode* n) {
    return n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
}

// Copies gumbo's children of `from` below `to`, without recursion.
void build(const GumboNode* from, DOMNode* to, DOMDocument* document) {
    // Pairs of a gumbo node and the DOM node that takes its children. Parents come off in last-in
    // order, but the children of each are appended in one pass, so their order is kept.
    std::vector<std::pair<const GumboNode*, DOMNode*>> work{{from, to}};
    while (!work.empty()) {
        auto [src, dst] = work.back();
        work.pop_back();
        const GumboVector& kids = childrenOf(src);
        for (unsigned i = 0; i < kids.length; ++i) {
            const auto* g = static_cast<const GumboNode*>(kids.data[i]);
            Ref<DOMNode> node;
            switch (g->type) {
                case GUMBO_NODE_ELEMENT:
                case GUMBO_NODE_TEMPLATE: {
                    const GumboElement& e = g->v.element;
                    auto element = objc::make<DOMElement>(document, elementName(e), namespaceOf(e.tag_namespace));
                    for (unsigned k = 0; k < e.attributes.length; ++k) {
                        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[k]);
                        element->setAttributeValue(attributeName(*a), a->value);
                    }
                    // The raw pointer stays good because the element is appended to dst in this
                    // same turn, before its own entry is taken up.
                    work.emplace_back(g, element.get());
                    node = element;
                    break;
                }
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_CDATA:
                case GUMBO_NODE_WHITESPACE:
                    node = objc::make<DOMText>(document, g->v.text.text);
                    break;
                case GUMBO_NODE_COMMENT:
                    node = objc::make<DOMComment>(document, g->v.text.text);
                    break;
                // Other types leave node null and are passed over below.
                default:
                    break;
            }
            if (node) dst->appendUnchecked(std::move(node));
        }
    }
}

// Every block the parser allocates, freed at once when the parse is done:
// the library frees its tree by recursion, which a deep tree would take
// past the stack.
class Arena {
public:
    Arena() = default;
    // A copy would share the list, and both destructors would free the same blocks.
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        while (head_) {
            Block* next = head_->next;
            std::free(head_);
            head_ = next;
        }
    }
    // Gumbo's allocation callback; self is the options' userdata. Each block carries a hidden
    // header in front and joins the head of the list, and gumbo gets the address just past the
    // header.
    static void* allocate(void* self, std::size_t size) {
        auto* a = static_cast<Arena*>(self);
        auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!b) std::abort();  // as the library's own allocator would fail
        b->prev = nullptr;
        b->next = a->head_;
        if (a->head_) a->head_->prev = b;
        a->head_ = b;
        return b + 1;
    }
    // Steps back from gumbo's pointer to the header and unlinks the block, so the destructor does
    // not free it again. The double links make this constant time; a block without a predecessor
    // is the head.
    static void release(void* self, void* p) {
        if (!p) return;
        auto* a = static_cast<Arena*>(self);
        Block* b = static_cast<Block*>(p) - 1;
        (b->prev ? b->prev->next : a->head_) = b->next;
        if (b->next) b->next->prev = b->prev;
        std::free(b);
    }

private:
    // The alignment makes the header's size a multiple of the strictest one, so the memory behind
    // it suits any type, as malloc's would.
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
    };
    Block* head_ = nullptr;
};

// One run of gumbo. The output may be used only as long as this object lives. The options hold the
// arena's address, so the object must stay in place; the arena's deleted copy sees to that.
struct Parse {
    Arena arena;
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput* output = nullptr;
    Parse(const std::string& html, GumboTag context) {
        options.allocator = &Arena::allocate;
        options.deallocator = &Arena::release;
        options.userdata = &arena;
        // Recorded parse errors copy the open-element stack each time, which
        // makes deeply nested input quadratic in memory; we never read them.
        options.max_errors = 0;
        // GUMBO_TAG_LAST stands for no context and gives a whole document.
        options.fragment_context = context;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        // The tree keeps pointers into html, which elementName reads later, so the string must
        // outlive the copy.
        output = gumbo_parse_with_options(&options, html.data(), html.size());
    }
    // The output is not destroyed: the arena frees it without recursion.
};

// The tag that fragment parsing takes as context, so that a table row's
// cells or a textarea's text parse as they would in place. Foreign and
// unknown elements, the root and templates parse like a div's contents.
GumboTag contextTag(const DOMElement& e) {
    if (e.elementNamespace() != Namespace::HTML) return GUMBO_TAG_DIV;
    const GumboTag tag = gumbo_tag_enum(e.localName().c_str());
    switch (tag) {
        case GUMBO_TAG_UNKNOWN:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TEMPLATE:
            return GUMBO_TAG_DIV;
        default:
            return tag;
    }
}

}  // namespace

foundation::Result<Ref<DOMDocument>> parseHTMLDocument(const std::string& html) {
    FOUNDATION_TRY(checkHTMLLimits(html));
    auto document = DOMDocument::create();
    Parse parse(html, GUMBO_TAG_LAST);
    // Without output the caller gets an empty document, not a failure.
    if (!parse.output) return document;
    const GumboDocument& d = parse.output->document->v.document;
    // Gumbo keeps the doctype in fields of the document node, not among its children, so it is
    // added by hand, ahead of what build appends. Null strings are replaced because std::string
    // cannot be made from null.
    if (d.has_doctype)
        document->appendUnchecked(objc::make<DOMDocumentType>(document.get(), d.name ? d.name : "",
                                                              d.public_identifier ? d.public_identifier : "",
                                                              d.system_identifier ? d.system_identifier : ""));
    build(parse.output->document, document.get(), document.get());
    return document;
}

// The new nodes belong to the context's document but are not inserted into it. The limits apply to
// this markup alone; the depth of the context is not added.
foundation::Result<Ref<DOMDocumentFragment>> parseHTMLFragment(const std::string& html, const DOMElement& context) {
    FOUNDATION_TRY(checkHTMLLimits(html));
    Ref<DOMDocument> document = context.ownerDocument();
    auto fragment = objc::make<DOMDocumentFragment>(document.get());
    Parse parse(html, contextTag(context));
    if (!parse.output || !parse.output->root) return fragment;
    // For a fragment gumbo puts the content below a root of its own making, so only that root's
    // children are copied.
    build(parse.output->root, fragment.get(), document.get());
    return fragment;
}

}  // namespace webkit

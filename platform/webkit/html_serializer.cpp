/*
 * Turns a DOM tree back into HTML text. Each serialize call makes its own string and a Writer that
 * appends to it: write walks the tree, calling open before a node's children and close after them.
 * The answer of open steers the walk, since false ends the work on that node at once. Text and
 * attribute values pass through escape, except text right under raw-text elements such as script.
 */
#include "webkit/html_serializer.h"

#include <array>
#include <vector>

#include "webkit/dom_element.h"
#include "webkit/dom_text.h"

namespace webkit {

namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (n == name) return true;
    return false;
}

// False for null and for elements outside the HTML namespace, so a script inside SVG gets none of
// the HTML special cases.
bool isHTML(const DOMNode* n, std::initializer_list<std::string_view> names) {
    if (!n || n->nodeType() != DOMNode::ELEMENT_NODE) return false;
    auto* e = static_cast<const DOMElement*>(n);
    return e->elementNamespace() == Namespace::HTML && isOneOf(e->localName(), names);
}

bool isVoid(const DOMNode* n) {
    return isHTML(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
                      "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

bool isRawTextParent(const DOMNode* n) {
    return isHTML(n, {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

// Ampersands, angle brackets and no-break spaces are replaced in both modes, double quotes only in
// attribute values, which open writes between double quotes.
std::string escape(std::string_view s, bool attribute) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"' && attribute) out += "&quot;";
        else if (s.substr(i, 2) == kNbsp) {
            // The no-break space is two bytes in UTF-8, so the second is skipped here; substr
            // stops at the end of the text, so a lone last byte cannot match.
            out += "&nbsp;";
            ++i;
        } else out += c;
    }
    return out;
}

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // Writes what comes before a node's children; answers whether the
    // children and an end tag follow.
    bool open(const DOMNode* n) {
        switch (n->nodeType()) {
            case DOMNode::ELEMENT_NODE: {
                auto* e = static_cast<const DOMElement*>(n);
                out_ += '<';
                out_ += e->localName();
                for (const auto& [name, value] : e->attributes()) {
                    out_ += ' ';
                    out_ += name;
                    out_ += "=\"";
                    out_ += escape(value, true);
                    out_ += '"';
                }
                out_ += '>';
                if (isVoid(n)) return false;
                // The parser drops one newline right after these start tags, so
                // a leading newline of the content needs another in front.
                if (isHTML(n, {"pre", "textarea", "listing"})) {
                    const DOMNode* first = n->firstChild();
                    if (first && first->nodeType() == DOMNode::TEXT_NODE &&
                        static_cast<const DOMText*>(first)->data().starts_with('\n'))
                        out_ += '\n';
                }
                return true;
            }
            case DOMNode::TEXT_NODE: {
                const std::string& data = static_cast<const DOMText*>(n)->data();
                // A parser reads no character references inside these elements, so escaping would
                // change a script: a < b must stay as it is. Text without a parent is escaped.
                out_ += isRawTextParent(n->parentNode()) ? data : escape(data, false);
                return false;
            }
            case DOMNode::COMMENT_NODE:
                out_ += "<!--";
                out_ += static_cast<const DOMComment*>(n)->data();
                out_ += "-->";
                return false;
            case DOMNode::DOCUMENT_TYPE_NODE:
                out_ += "<!DOCTYPE ";
                out_ += static_cast<const DOMDocumentType*>(n)->name();
                out_ += '>';
                return false;
            default:
                // Other nodes, such as a document, add no markup of their own, but their children
                // are still written; close skips them likewise.
                return true;
        }
    }

    void close(const DOMNode* n) {
        if (n->nodeType() != DOMNode::ELEMENT_NODE) return;
        out_ += "</";
        out_ += static_cast<const DOMElement*>(n)->localName();
        out_ += '>';
    }

    // Without recursion, so that deep trees are safe.
    void write(const DOMNode& root, bool includeRoot) {
        if (includeRoot && !open(&root)) return;
        struct Frame {
            const DOMNode* node;
            std::size_t next;
        };
        std::vector<Frame> stack{{&root, 0}};
        while (!stack.empty()) {
            // This reference may dangle after the push_back below, so next is advanced before it
            // and the loop restarts without touching f again.
            Frame& f = stack.back();
            if (f.next < f.node->children().size()) {
                const DOMNode* child = f.node->children()[f.next++].get();
                if (open(child)) stack.push_back({child, 0});
                continue;
            }
            // All children are done. With includeRoot false the root had no start tag, so it gets
            // no end tag.
            if (f.node != &root || includeRoot) close(f.node);
            stack.pop_back();
        }
    }

private:
    std::string& out_;
};

}  // namespace

std::string escapeText(std::string_view text) { return escape(text, false); }
std::string escapeAttribute(std::string_view value) { return escape(value, true); }

std::string serializeChildren(const DOMNode& node) {
    std::string out;
    // open is not called for the root here, so the rule that void elements have no content is
    // checked separately.
    if (isVoid(&node)) return out;
    Writer(out).write(node, false);
    return out;
}

std::string serializeNode(const DOMNode& node) {
    std::string out;
    Writer(out).write(node, true);
    return out;
}

}  // namespace webkit

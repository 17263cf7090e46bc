/*
 * Builds a page from a response body and answers what a user would read or press on it.
 * WebPage::create settles the MIME type and parses HTML into document_; without a document, title,
 * links and submitControls come back empty, and text falls back to the body for text types. The
 * queries are computed anew from the tree at each call, with nothing cached. findLink and
 * findSubmit hand those lists to bestMatch, while text drives a TextWriter through writeText.
 */
#include "webkit/page.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/dom_text.h"
#include "webkit/page_url.h"

namespace webkit {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string baseMime(std::string_view mime) {
    // Without a semicolon find gives npos and substr takes the whole string; "Text/HTML;
    // charset=utf-8" becomes "text/html".
    auto semi = mime.find(';');
    return collapseBlanks(lower(mime.substr(0, semi)));
}

bool looksLikeHTML(std::string_view body) {
    std::size_t i = 0;
    while (i < body.size() && isBlank(body[i])) ++i;
    return i < body.size() && body[i] == '<';
}

// An element named here is left out of the text together with its whole subtree.
const std::set<std::string>& hiddenElements() {
    static const std::set<std::string> s{"head",  "script", "style",    "template", "noscript",
                                         "title", "select", "textarea", "option"};
    return s;
}

const std::set<std::string>& blockElements() {
    static const std::set<std::string> s{
        "address", "article",  "aside",      "blockquote", "body",   "dd",   "details", "dialog", "div", "dl",
        "dt",      "fieldset", "figcaption", "figure",     "footer", "form", "h1",      "h2",     "h3",  "h4",
        "h5",      "h6",       "header",     "hr",         "html",   "li",   "main",    "nav",    "ol",  "p",
        "pre",     "section",  "summary",    "table",      "tr",     "ul",   "legend",  "caption"};
    return s;
}

std::string inputType(const DOMElement& e) { return lower(e.attribute("type").value_or("text")); }

bool isSubmitControl(const DOMElement& e) {
    if (e.localName() == "button") {
        std::string t = lower(e.attribute("type").value_or("submit"));
        // Only the types button and reset keep a button from submitting; a missing or unknown type
        // counts as submit, as in browsers.
        return t == "submit" || (t != "button" && t != "reset");
    }
    if (e.localName() == "input") {
        std::string t = inputType(e);
        return t == "submit" || t == "image";
    }
    return false;
}

std::string submitLabel(const DOMElement& e) {
    if (e.localName() == "button") return collapseBlanks(e.textContent());
    if (inputType(e) == "image") return e.attribute("alt").value_or("");
    // An empty value attribute gives an empty label; "Submit" is used only when the attribute is
    // missing.
    if (auto v = e.attribute("value")) return collapseBlanks(*v);
    return "Submit";
}

// Text of a link: its words, else the description of an image inside it.
std::string linkLabel(const DOMElement& a) {
    std::string label = collapseBlanks(a.textContent());
    if (!label.empty()) return label;
    std::string alt;
    forEachDescendant(&a, [&](const DOMNode* n) {
        auto* e = dynamic_cast<const DOMElement*>(n);
        // Runs for every descendant, so the test on alt keeps the first image with a non-empty
        // description.
        if (alt.empty() && e && e->localName() == "img") alt = collapseBlanks(e->attribute("alt").value_or(""));
    });
    if (!alt.empty()) return alt;
    return collapseBlanks(a.attribute("title").value_or(""));
}

class TextWriter {
public:
    void text(std::string_view s) {
        for (char c : s) {
            if (isBlank(c)) {
                // A blank is only remembered, and written when a further character follows on the
                // same line. That drops blanks at both ends of a line and joins runs, even across
                // calls: "a " then " b" gives "a b", while "a" then "b" gives "ab".
                pendingSpace_ = true;
            } else {
                if (pendingSpace_ && !line_.empty()) line_ += ' ';
                pendingSpace_ = false;
                line_ += c;
            }
        }
    }
    // Keeps s apart from its neighbours, so a button between two words does not stick to either.
    void word(const std::string& s) {
        pendingSpace_ = true;
        text(s);
        pendingSpace_ = true;
    }
    // An empty line is not written, so breaks in a row, as from nested blocks, leave no blank
    // lines.
    void breakLine() {
        if (!line_.empty()) out_ += line_ + "\n";
        line_.clear();
        pendingSpace_ = false;
    }
    std::string done() {
        breakLine();
        return out_;
    }

private:
    std::string out_;
    std::string line_;
    bool pendingSpace_ = false;
};

void writeText(const DOMNode* node, TextWriter& w) {
    // An explicit stack keeps deep documents from exhausting the C++ stack.
    struct Step {
        const DOMNode* node;
        bool closing;
    };
    std::vector<Step> work{{node, false}};
    while (!work.empty()) {
        Step s = work.back();
        work.pop_back();
        auto* e = dynamic_cast<const DOMElement*>(s.node);
        if (s.closing) {
            w.breakLine();
            continue;
        }
        if (s.node->nodeType() == DOMNode::TEXT_NODE) {
            w.text(s.node->textContent());
            continue;
        }
        if (e) {
            const std::string& name = e->localName();
            if (hiddenElements().count(name) || e->hasAttribute("hidden")) continue;
            if (name == "br") {
                w.breakLine();
                continue;
            }
            if (isSubmitControl(*e) || (name == "input" && (inputType(*e) == "button" || inputType(*e) == "reset")) ||
                (name == "button")) {
                w.word("[" + submitLabel(*e) + "]");
                continue;
            }
            if (name == "input") continue;
            if (name == "img") {
                if (auto alt = e->attribute("alt"); alt && !alt->empty()) w.word(collapseBlanks(*alt));
                continue;
            }
            bool block = blockElements().count(name) > 0;
            if (block) {
                w.breakLine();
                // Pushed before the children, so it comes off the stack after all of them and ends
                // the block's line.
                work.push_back({s.node, true});
            } else if (name == "td" || name == "th") {
                // Cells of a row share a line with a space between them; while the line is still
                // empty, as at the first cell, no space is written.
                w.text(" ");
            }
        } else if (s.node->nodeType() != DOMNode::DOCUMENT_NODE) {
            continue;  // comments, doctypes
        }
        const auto& kids = s.node->children();
        // Reversed, because the last one pushed is the first one taken and the text must come out
        // in tree order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back({it->get(), false});
    }
}

// Best match: exact label, then id or name ignoring case, then a label that contains the
// text ignoring case.
std::optional<PageControl> bestMatch(const std::vector<PageControl>& controls, std::string_view text) {
    std::string wanted = collapseBlanks(text);
    // An empty text would be found inside every label, so it matches nothing instead.
    if (wanted.empty()) return std::nullopt;
    for (const auto& c : controls)
        if (c.label == wanted) return c;
    std::string low = lower(wanted);
    for (const auto& c : controls)
        if (lower(c.id) == low || lower(c.name) == low) return c;
    // Each pass covers the whole list before a weaker one starts. With the labels "Log in now" and
    // "Log in", the text "Log in" picks the second, while "log in" gets this far and picks the
    // first, unless an id or name matches.
    for (const auto& c : controls)
        if (lower(c.label).find(low) != std::string::npos) return c;
    return std::nullopt;
}

}  // namespace

std::string collapseBlanks(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (isBlank(c)) {
            // Blanks before the first word leave this false, and trailing ones are never followed
            // by a character, so neither end gets a space.
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

Ref<WebPage> WebPage::create(std::string url, std::string body, std::string_view mimeType) {
    auto page = objc::make<WebPage>();
    page->url_ = std::move(url);
    std::string mime = baseMime(mimeType);
    // The body is consulted only when the type is missing or generic; a declared text/plain stays
    // even if the body starts with '<'. A generic type whose body does not look like HTML is kept.
    if (mime.empty() || mime == "application/octet-stream") {
        if (looksLikeHTML(body)) mime = "text/html";
        else if (mime.empty()) mime = "text/plain";
    }
    page->mime_ = mime;
    page->body_ = std::move(body);
    // Parses page->body_, since body has been moved from by now.
    if (mime == "text/html" || mime == "application/xhtml+xml") page->document_ = DOMDocument::parseHTML(page->body_);
    return page;
}

Ref<DOMDocument> WebPage::document() const { return document_; }

std::string WebPage::title() const {
    if (!document_) return {};
    auto list = document_->getElementsByTagName("title");
    if (!list || list->length() == 0) return {};
    return collapseBlanks(list->item(0)->textContent());
}

std::string WebPage::text() const {
    // rfind with position 0 is a prefix test: text/plain gives the body unchanged, image/png an
    // empty string.
    if (!document_) return mime_.rfind("text/", 0) == 0 ? body_ : std::string();
    TextWriter w;
    writeText(document_.get(), w);
    return w.done();
}

std::vector<PageControl> WebPage::links() const {
    std::vector<PageControl> out;
    if (!document_) return out;
    forEachDescendant(document_.get(), [&](const DOMNode* n) {
        auto* e = dynamic_cast<const DOMElement*>(n);
        if (!e || (e->localName() != "a" && e->localName() != "area")) return;
        auto href = e->attribute("href");
        // An anchor without href only marks a place and leads nowhere.
        if (!href) return;
        PageControl c;
        c.kind = PageControl::Kind::Link;
        c.label = e->localName() == "area" ? collapseBlanks(e->attribute("alt").value_or("")) : linkLabel(*e);
        c.id = e->attribute("id").value_or("");
        c.name = e->attribute("name").value_or("");
        c.href = resolveURL(url_, *href);
        c.element = e;
        out.push_back(std::move(c));
    });
    return out;
}

std::vector<PageControl> WebPage::submitControls() const {
    std::vector<PageControl> out;
    if (!document_) return out;
    forEachDescendant(document_.get(), [&](const DOMNode* n) {
        auto* e = dynamic_cast<const DOMElement*>(n);
        if (!e || !isSubmitControl(*e)) return;
        PageControl c;
        c.kind = PageControl::Kind::Submit;
        c.label = submitLabel(*e);
        c.id = e->attribute("id").value_or("");
        c.name = e->attribute("name").value_or("");
        c.element = e;
        out.push_back(std::move(c));
    });
    return out;
}

std::optional<PageControl> WebPage::findLink(std::string_view text) const { return bestMatch(links(), text); }

std::optional<PageControl> WebPage::findSubmit(std::string_view text) const {
    return bestMatch(submitControls(), text);
}

}  // namespace webkit

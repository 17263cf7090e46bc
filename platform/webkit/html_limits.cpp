// Two scans of the markup, both linear. The first follows the tokenizer's
// tag states from every place a tag may start, at once, so no quoting trick
// hides a long attribute list from it. The second reads the markup as the
// tokenizer does (comments, raw text) and keeps a model of the open
// elements: enough of the tree builder's rules that ordinary, sloppy mail
// (unclosed paragraphs, list items, cells) stays shallow in the model.
#include "webkit/html_limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace webkit {

namespace {

using foundation::Failure;
using Names = std::unordered_set<std::string_view>;

// Work the parser may do walking its open elements, summed over start tags.
constexpr long long kMaxWork = 1ll << 28;

// The five white space characters of HTML, written out so that the C locale has no say.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Folds ASCII letters only; the bytes of longer UTF-8 sequences pass through unchanged.
char lowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The values index the per-state arrays in attributesWithin, so they run from 0 without gaps and
// kStates, which sizes those arrays, must stay last.
enum State : int {
    TagName,
    BeforeName,
    Name,
    AfterName,
    BeforeValue,
    DoubleQuoted,
    SingleQuoted,
    Unquoted,
    AfterQuoted,
    SelfClosing,
    kStates
};
// Negative, so it is no valid index: callers test for it before they use the next state to index
// an array.
constexpr int kTagEnd = -1;

// What one character does to a reading. The flag is set on the first character of an attribute's
// name, so adding the flags up counts attributes, with or without values.
struct Step {
    int next;
    bool startsAttribute;
};

// One move of the tag state machine. From the letter of `<p x=1 y>`: p stays in TagName, the space
// gives BeforeName, x starts an attribute, = gives BeforeValue, 1 gives Unquoted, the space gives
// BeforeName, y starts the second attribute and > ends the tag.
Step step(int s, char c) {
    const bool ws = isSpace(c);
    switch (s) {
        case TagName:
            return {ws ? BeforeName : c == '/' ? SelfClosing : c == '>' ? kTagEnd : TagName, false};
        // After a closing quote or a stray slash a name may start without a space: `a="1"b` and
        // `a/b` both hold two attributes. An equals sign here starts a name too.
        case BeforeName:
        case AfterQuoted:
        case SelfClosing:
            if (ws) return {BeforeName, false};
            if (c == '/') return {SelfClosing, false};
            if (c == '>') return {kTagEnd, false};
            return {Name, true};
        case Name:
            if (ws) return {AfterName, false};
            if (c == '/') return {SelfClosing, false};
            if (c == '=') return {BeforeValue, false};
            return {c == '>' ? kTagEnd : Name, false};
        // White space does not yet finish the attribute: in `x = 1` the equals sign still belongs
        // to x, while in `x y` the y starts a second one.
        case AfterName:
            if (ws) return {AfterName, false};
            if (c == '/') return {SelfClosing, false};
            if (c == '=') return {BeforeValue, false};
            if (c == '>') return {kTagEnd, false};
            return {Name, true};
        case BeforeValue:
            if (ws) return {BeforeValue, false};
            if (c == '"') return {DoubleQuoted, false};
            if (c == '\'') return {SingleQuoted, false};
            return {c == '>' ? kTagEnd : Unquoted, false};
        // Within quotes only the matching quote matters; a > there does not end the tag.
        case DoubleQuoted:
            return {c == '"' ? AfterQuoted : DoubleQuoted, false};
        case SingleQuoted:
            return {c == '\'' ? AfterQuoted : SingleQuoted, false};
        // A slash is part of an unquoted value, so `href=a/b` stays one attribute.
        default:  // Unquoted
            if (ws) return {BeforeName, false};
            return {c == '>' ? kTagEnd : Unquoted, false};
    }
}

// True on the first letter of a name, just after `<` or `</`. The tests on i come first so that
// looking back never leaves the text.
bool tagStartsAt(std::string_view h, std::size_t i) {
    return isLetter(h[i]) && i > 0 && (h[i - 1] == '<' || (h[i - 1] == '/' && i > 1 && h[i - 2] == '<'));
}

// The most attributes any tag may have, for each reading of where tags
// start; only the best count per tokenizer state matters for what follows.
bool attributesWithin(std::string_view h, int limit) {
    // best[s] is the highest attribute count among the readings now in state s, or -1 when there
    // is none. One number per state is enough because step looks at the state and the character,
    // never at the count; this keeps the cost per character constant however many readings
    // overlap.
    std::array<int, kStates> best;
    best.fill(-1);
    bool any = false;
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (!any) {
            const void* lt = std::memchr(h.data() + i, '<', h.size() - i);
            if (!lt) return true;
            i = static_cast<std::size_t>(static_cast<const char*>(lt) - h.data());
            if (i + 1 < h.size() && h[i + 1] == '/') ++i;
            any = true;  // so that the next character, which may start a tag, is read
            continue;
        }
        // A separate array, since moves must all start from the counts before this character;
        // writing into best could move one reading twice.
        std::array<int, kStates> next;
        next.fill(-1);
        any = false;
        for (int s = 0; s < kStates; ++s) {
            if (best[s] < 0) continue;
            const Step st = step(s, h[i]);
            // A reading that reaches its > is finished and drops out; its count was checked as it
            // grew.
            if (st.next == kTagEnd) continue;
            const int count = best[s] + (st.startsAttribute ? 1 : 0);
            // With a limit of 256, the first character of the 257th attribute name refuses the
            // markup; exactly 256 pass.
            if (count > limit) return false;
            // Readings can meet in one state: with 3 in BeforeName and 5 in AfterName, a letter
            // takes both to Name as 4 and 6, and 6 is kept.
            next[st.next] = std::max(next[st.next], count);
            any = true;
        }
        // The letter opens a new reading at 0 while the others go on. In `<a title="<p x>">` the p
        // is read as a tag of its own and also as part of the quoted value. It is added after the
        // moves because this letter is already used up.
        if (tagStartsAt(h, i)) {
            next[TagName] = std::max(next[TagName], 0);
            any = true;
        }
        best = next;
    }
    return true;
}

struct Tag {
    std::string name;  // lower case; long names are cut and marked
    bool end = false;
    bool selfClosing = false;
    std::size_t after = std::string_view::npos;  // npos: the text ends inside the tag
};

// Reads one tag from the first letter of its name, after `<` or `</`. When the text ends first,
// `after` stays npos and the caller must not use the tag.
Tag readTag(std::string_view h, std::size_t at, bool end) {
    Tag t;
    t.end = end;
    int s = TagName;
    for (std::size_t i = at; i < h.size(); ++i) {
        const char c = h[i];
        const Step st = step(s, c);
        if (st.next == kTagEnd) {
            // s is still the state before the >, so only a slash directly in front counts: `<g/>`
            // is self-closing, `<g/ >` is not, and in `<g x=a/>` the slash belongs to the value.
            t.selfClosing = s == SelfClosing;
            t.after = i + 1;
            return t;
        }
        // Both states are tested so that the space or slash that ends the name is not added to it.
        if (s == TagName && st.next == TagName) {
            // Past 40 characters a single \x01 is added and the rest dropped, which bounds the
            // memory per name. The mark keeps a cut name from matching any name in the tables, but
            // two long names with the same first 40 characters count as one element.
            if (t.name.size() < 40) t.name += lowerOf(c);
            else if (t.name.back() != '\x01') t.name += '\x01';
        }
        s = st.next;
    }
    return t;
}

// Start tags that never hold content, so OpenElements::start does not push them. Like the other
// tables, this one is built on first use and its views point at string literals, which outlive it.
const Names& voidElements() {
    static const Names s{"area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr", "image",
                         "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
    return s;
}
// Used in three ways: an end tag with one of these names closes by scope, the search for any other
// end tag stops at them, and so does closeItem, apart from three exceptions.
const Names& specialElements() {
    static const Names s{"address",
                         "applet",
                         "area",
                         "article",
                         "aside",
                         "base",
                         "basefont",
                         "bgsound",
                         "blockquote",
                         "body",
                         "br",
                         "button",
                         "caption",
                         "center",
                         "col",
                         "colgroup",
                         "dd",
                         "details",
                         "dir",
                         "div",
                         "dl",
                         "dt",
                         "embed",
                         "fieldset",
                         "figcaption",
                         "figure",
                         "footer",
                         "form",
                         "frame",
                         "frameset",
                         "h1",
                         "h2",
                         "h3",
                         "h4",
                         "h5",
                         "h6",
                         "head",
                         "header",
                         "hgroup",
                         "hr",
                         "html",
                         "iframe",
                         "img",
                         "input",
                         "li",
                         "link",
                         "listing",
                         "main",
                         "marquee",
                         "menu",
                         "meta",
                         "nav",
                         "noembed",
                         "noframes",
                         "noscript",
                         "object",
                         "ol",
                         "p",
                         "param",
                         "plaintext",
                         "pre",
                         "script",
                         "section",
                         "select",
                         "source",
                         "style",
                         "summary",
                         "table",
                         "tbody",
                         "td",
                         "template",
                         "textarea",
                         "tfoot",
                         "th",
                         "thead",
                         "title",
                         "tr",
                         "track",
                         "ul",
                         "wbr",
                         "xmp",
                         "mi",
                         "mo",
                         "mn",
                         "ms",
                         "mtext",
                         "annotation-xml",
                         "foreignobject",
                         "desc"};
    return s;
}
// Start tags that end an open paragraph, so `<p>a<p>b<p>c` stays one deep instead of three.
const Names& closesParagraph() {
    static const Names s{"address", "article",   "aside",    "blockquote", "center", "details", "dialog",  "dir",
                         "div",     "dl",        "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup",
                         "main",    "menu",      "nav",      "ol",         "p",      "section", "summary", "ul",
                         "h1",      "h2",        "h3",       "h4",         "h5",     "h6",      "pre",     "listing",
                         "form",    "plaintext", "table",    "hr",         "xmp"};
    return s;
}
// Elements that nesting() counts a second time until their own end tag is seen.
const Names& formattingElements() {
    static const Names s{"a",    "b", "big",   "code",   "em",     "font", "i",
                         "nobr", "s", "small", "strike", "strong", "tt",   "u"};
    return s;
}
// Elements whose content is plain text up to their own end tag; a `<` inside opens nothing.
const Names& rawTextElements() {
    static const Names s{"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"};
    return s;
}
// Barriers: a search for an element to close does not look past these, so a tag inside a table
// cell cannot close a paragraph around the table.
const Names& defaultScope() {
    static const Names s{"applet",         "caption",       "html", "table", "td", "th", "marquee",
                         "object",         "template",      "mi",   "mo",    "mn", "ms", "mtext",
                         "annotation-xml", "foreignobject", "desc", "title"};
    return s;
}
bool isHeading(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }
bool isTablePart(std::string_view n) {
    return n == "table" || n == "tbody" || n == "thead" || n == "tfoot" || n == "tr" || n == "td" || n == "th" ||
           n == "caption" || n == "colgroup";
}

// Model of the parser's stack of open elements. push and pop keep openCounts_ and foreign_ in step
// with open_, so nothing else may change that vector. formatting_ is the sum of counts_, which
// follows tags rather than the stack: after `<div><b></div>` nothing is open, yet nesting() is 1
// because b has had no end tag.
class OpenElements {
public:
    // Nesting as the parser may build it: open elements plus formatting
    // elements it may open again.
    int nesting() const { return static_cast<int>(open_.size()) + formatting_; }
    bool foreign() const { return foreign_ > 0; }

    // Closes what the new tag ends by implication, then pushes it. The closing must come first, or
    // an li would find and close itself.
    void start(const Tag& t) {
        const std::string& n = t.name;
        // Below an open svg or math the HTML rules are off: a start tag closes nothing, and a
        // trailing slash really does close the element.
        if (foreign()) {
            if (!t.selfClosing) push(n);
            return;
        }
        // These add no level: the page's own frame is left out of the depth, and void elements are
        // complete at once.
        if (n == "html" || n == "head" || n == "body" || n == "frameset" || voidElements().contains(n)) return;
        // In HTML the slash means nothing, so `<div/>` is pushed like `<div>`; svg and math are
        // the exceptions.
        if ((n == "svg" || n == "math") && t.selfClosing) return;
        // Runs before the heading test so that in `<h1><p><h2>` the p goes first and leaves h1
        // innermost, where the next line finds it.
        if (closesParagraph().contains(n)) closeInScope({"p"}, Scope::Button);
        if (isHeading(n) && !open_.empty() && isHeading(open_.back())) pop(1);
        if (n == "li") closeItem({"li"});
        if (n == "dd" || n == "dt") closeItem({"dd", "dt"});
        // The option goes before the optgroup, since a new optgroup ends both and only the
        // innermost element is looked at.
        if (n == "option" || n == "optgroup") {
            if (!open_.empty() && open_.back() == "option") pop(1);
            if (n == "optgroup" && !open_.empty() && open_.back() == "optgroup") pop(1);
        }
        // Closing a row takes its open cell along: with table, tr, td open, a new tr pops two and
        // leaves the table. A nested table stops the search, so the outer row stays.
        if (n == "tr") closeInScope({"tr"}, Scope::Table);
        if (n == "td" || n == "th") closeInScope({"td", "th"}, Scope::Table);
        if (n == "tbody" || n == "thead" || n == "tfoot") closeInScope({"tbody", "thead", "tfoot"}, Scope::Table);
        // A second `<a>` closes the first on the stack, but the first still counts in formatting_
        // until an end tag comes: `<a><a>` gives 1 open plus 2, a nesting of 3.
        if (n == "a" || n == "nobr" || n == "button") closeInScope({n}, Scope::Default);
        if (formattingElements().contains(n)) {
            ++counts_[n];
            ++formatting_;
        }
        push(n);
    }

    void end(const Tag& t) {
        const std::string& n = t.name;
        // Done whether or not the element is still open, since an outer end tag may have popped it
        // already. The test for more than zero keeps stray end tags from driving the count
        // negative.
        if (auto it = counts_.find(n); it != counts_.end() && it->second > 0) {
            --it->second;
            --formatting_;
        }
        // The scope decides how far the search goes: `</p>` stops at a button, `</li>` at a list,
        // a table part only at a table or template. Everything above the match is closed with it.
        if (foreign() || specialElements().contains(n)) {
            closeInScope({n}, n == "p"         ? Scope::Button
                              : n == "li"      ? Scope::List
                              : isTablePart(n) ? Scope::Table
                                               : Scope::Default);
            return;
        }
        if (!isOpen({n})) return;
        // Other names close the nearest match unless a special element lies above it: with b and
        // div open, `</b>` stops at the div and leaves both open.
        for (std::size_t k = open_.size(); k-- > 0;) {
            if (open_[k] == n) {
                pop(open_.size() - k);
                return;
            }
            if (specialElements().contains(open_[k])) return;
        }
    }

private:
    enum class Scope { Default, Button, List, Table };

    bool bounds(std::string_view e, Scope scope) const {
        switch (scope) {
            // Cells are no barrier here, unlike in the default scope; otherwise a new tr could not
            // reach the row around an open td.
            case Scope::Table:
                return e == "html" || e == "table" || e == "template";
            case Scope::Button:
                return e == "button" || defaultScope().contains(e);
            case Scope::List:
                return e == "ol" || e == "ul" || defaultScope().contains(e);
            default:
                return defaultScope().contains(e);
        }
    }
    using Among = std::initializer_list<std::string_view>;

    // Most tags close nothing: a count of open elements by name answers
    // that at once, where a walk down the open elements would cost the depth.
    bool isOpen(Among names) const {
        for (std::string_view n : names)
            if (auto it = openCounts_.find(n); it != openCounts_.end() && it->second > 0) return true;
        return false;
    }
    static bool among(Among names, std::string_view e) {
        return std::find(names.begin(), names.end(), e) != names.end();
    }
    void closeInScope(Among names, Scope scope) {
        if (!isOpen(names)) return;
        // Walks from the innermost element out. With table, tr, td, b open and tr wanted, the
        // match is at k = 1 and 4 - 1 = 3 elements are popped.
        for (std::size_t k = open_.size(); k-- > 0;) {
            // Tested before the barrier, as a name can be both: `</table>` must match the table
            // that would otherwise stop it.
            if (among(names, open_[k])) {
                pop(open_.size() - k);
                return;
            }
            if (bounds(open_[k], scope)) return;
        }
    }
    // A list item closes an open one unless another special element, other
    // than address, div and p, comes first.
    void closeItem(Among names) {
        if (!isOpen(names)) return;
        for (std::size_t k = open_.size(); k-- > 0;) {
            const std::string& e = open_[k];
            if (among(names, e)) {
                pop(open_.size() - k);
                return;
            }
            if (specialElements().contains(e) && e != "address" && e != "div" && e != "p") return;
        }
    }
    void push(const std::string& n) {
        open_.push_back(n);
        ++openCounts_[n];
        if (n == "svg" || n == "math") ++foreign_;
    }
    // The count must not exceed the number of open elements; callers pass a size minus an index,
    // or 1 after testing for empty.
    void pop(std::size_t count) {
        for (; count > 0; --count) {
            if (open_.back() == "svg" || open_.back() == "math") --foreign_;
            // push made the entry, so find succeeds. Entries that reach zero stay, which is why
            // isOpen tests the number and not just the key.
            --openCounts_.find(open_.back())->second;
            open_.pop_back();
        }
    }

    // Outermost first; the innermost open element is at the back.
    std::vector<std::string> open_;
    // The transparent comparison lets isOpen look up a string_view without building a string.
    std::map<std::string, int, std::less<>> openCounts_;
    std::unordered_map<std::string, int> counts_;
    int formatting_ = 0;
    int foreign_ = 0;
};

// Where raw text that a start tag opened ends: at its own end tag.
std::size_t rawTextEnd(std::string_view h, std::size_t from, std::string_view name) {
    // Returns the place of the `<` itself, so nestingWithin goes on to read the end tag normally
    // and the model closes the element. The name must already be in lower case.
    for (std::size_t i = h.find("</", from); i != std::string_view::npos; i = h.find("</", i + 2)) {
        std::size_t k = 0;
        while (k < name.size() && i + 2 + k < h.size() && lowerOf(h[i + 2 + k]) == name[k]) ++k;
        if (k < name.size()) continue;
        const std::size_t after = i + 2 + k;
        // The name must end here: `</scripts>` does not close a script, `</script >` does.
        if (after >= h.size() || isSpace(h[after]) || h[after] == '/' || h[after] == '>') return i;
    }
    return std::string_view::npos;
}

// Where a comment that starts at `at` ("<!--") ends.
std::size_t commentEnd(std::string_view h, std::size_t at) {
    const std::size_t body = at + 4;
    // `<!-->` and `<!--->` are complete comments; without these two tests the search below would
    // run on to a later `-->` and skip the tags between.
    if (h.substr(body, 1) == ">") return body + 1;
    if (h.substr(body, 2) == "->") return body + 2;
    const std::size_t a = h.find("-->", body), b = h.find("--!>", body);
    if (a == std::string_view::npos && b == std::string_view::npos) return std::string_view::npos;
    // npos is the largest value, so a closing that was not found loses the comparison.
    return a < b ? a + 3 : b + 4;
}

// The place just past the next `what`. npos is handed on as it is, because adding to it would wrap
// round to a small index and restart the scan.
std::size_t after(std::string_view h, std::size_t from, std::string_view what) {
    const std::size_t at = h.find(what, from);
    return at == std::string_view::npos ? at : at + what.size();
}

// Walks from one `<` to the next, feeding tags to the model and skipping all else. Each branch
// leaves i past what it read, or at npos when the rest holds no more tags, which ends the loop.
foundation::Result<void> nestingWithin(std::string_view h) {
    constexpr auto npos = std::string_view::npos;
    OpenElements model;
    long long work = 0;
    for (std::size_t i = h.find('<'); i != npos && i + 1 < h.size(); i = i == npos ? npos : h.find('<', i)) {
        const char next = h[i + 1];
        if (h.substr(i, 4) == "<!--") {
            i = commentEnd(h, i);
        } else if (model.foreign() && h.substr(i, 9) == "<![CDATA[") {
            i = after(h, i + 9, "]]>");
        } else if (next == '!' || next == '?') {
            i = after(h, i + 2, ">");
        } else if (next == '/' && i + 2 < h.size() && !isLetter(h[i + 2])) {
            i = h[i + 2] == '>' ? i + 3 : after(h, i + 2, ">");
        } else if (next == '/' || isLetter(next)) {
            const bool end = next == '/';
            Tag t = readTag(h, i + (end ? 2 : 1), end);
            if (t.after == npos) break;  // a tag cut off by the end is dropped
            i = t.after;
            if (end) {
                model.end(t);
                continue;
            }
            // Inside svg, a title or style holds ordinary markup, so its content is then scanned
            // and not skipped.
            const bool raw = !model.foreign() && rawTextElements().contains(t.name);
            model.start(t);
            // Added for each start tag, void ones included, since many tags at a tolerated depth
            // are costly too: at depth 512, 2^28 is passed after 524288 tags.
            work += model.nesting();
            if (model.nesting() > kMaxHTMLNesting)
                return Failure{"markup refused",
                               "elements nested more than " + std::to_string(kMaxHTMLNesting) + " deep"};
            if (work > kMaxWork) return Failure{"markup refused", "too many elements nested too deeply"};
            // Nothing ends plaintext, so the rest of the markup is text.
            if (t.name == "plaintext" && !model.foreign()) break;
            if (raw) i = rawTextEnd(h, i, t.name);
        } else {
            // A lone `<`, as in `a < b`, is text; without the step the search would find it again
            // for ever.
            ++i;
        }
    }
    return {};
}

}  // namespace

// The size is tested first because it costs nothing and bounds both scans. A value equal to its
// limit passes, and the first bound broken gives the message.
foundation::Result<void> checkHTMLLimits(std::string_view html) {
    if (html.size() > kMaxHTMLBytes)
        return Failure{"markup refused", "larger than " + std::to_string(kMaxHTMLBytes >> 20) + " MB"};
    if (!attributesWithin(html, kMaxHTMLAttributes))
        return Failure{"markup refused",
                       "an element with more than " + std::to_string(kMaxHTMLAttributes) + " attributes"};
    return nestingWithin(html);
}

}  // namespace webkit

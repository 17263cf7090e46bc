/*
 * Turns a web page into a flat list of boxes in page coordinates, then answers where an element is
 * and what lies under a point. forPage picks one of the builder's three ways in: a parsed
 * document, plain text or a single picture. While a document's tree is walked, text and inline
 * controls gather in one open flow; a block, a rule or the end of the document closes it, and
 * endFlow then lays it out, stores its boxes and moves y_ down. Drawing and hit testing both rely
 * on the order of the list, where a flow's inline boxes follow its text.
 */
#include "uikit/web/page_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "uikit/graphics/text_drawing.h"
#include "uikit/web/page_elements.h"
#include "webkit/dom_document.h"

namespace uikit {

using webkit::DOMElement;
using webkit::DOMNode;
using namespace pageelements;

namespace {

// Deeper than this the tree is shown as flat text: nesting past any real
// page's must not exhaust the stack.
constexpr int kMaxDepth = 256;
// A text document is cut into flows of this many lines, so that drawing
// can skip the ones out of sight.
constexpr std::size_t kLinesPerFlow = 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Neither these elements nor their contents are walked. Options are among them because a select's
// words are read by selectedOption instead.
const std::set<std::string>& hiddenElements() {
    static const std::set<std::string> s{"head",  "script", "style",    "template", "noscript",
                                         "title", "option", "datalist", "meta",     "link"};
    return s;
}

// A table row is a block but its cells are not, so the cells of a row run on in one flow.
const std::set<std::string>& blockElements() {
    static const std::set<std::string> s{
        "address", "article", "aside", "blockquote", "body",       "center",  "dd",     "details", "dialog",
        "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure",  "footer", "form",    "h1",
        "h2",      "h3",      "h4",    "h5",         "h6",         "header",  "html",   "li",      "main",
        "nav",     "ol",      "p",     "pre",        "section",    "summary", "table",  "tr",      "ul",
        "legend",  "caption", "tbody", "thead",      "tfoot"};
    return s;
}

// Space above and below a block, in points.
double marginOf(const std::string& tag, double size) {
    // The size is the heading's own: an h1 at 24 points gets 14.4 on either side.
    if (tag == "h1" || tag == "h2" || tag == "h3" || tag == "h4" || tag == "h5" || tag == "h6") return size * 0.6;
    if (tag == "p" || tag == "pre" || tag == "blockquote" || tag == "figure" || tag == "dl" || tag == "fieldset")
        return 10;
    if (tag == "ul" || tag == "ol") return 8;
    if (tag == "li" || tag == "tr" || tag == "dt" || tag == "dd") return 2;
    return 0;
}

double headingSize(const std::string& tag) {
    if (tag == "h1") return 24;
    if (tag == "h2") return 20;
    if (tag == "h3") return 17;
    return PageLayout::kBodySize;
}

// Where the next block goes and what its inline content looks like.
struct Context {
    double x = PageLayout::kMargin;
    double width = 0;
    InlineStyle style;
    const DOMElement* link = nullptr;
    const DOMElement* block = nullptr;
    // Blanks and newlines are kept as written.
    bool pre = false;
};

}  // namespace

// Carries the state of one layout run and writes straight into the PageLayout it was given, which
// must outlive it. Call just one of html, text or picture, and once only: y_, the margins and the
// list state are not reset.
class PageLayoutBuilder {
public:
    PageLayoutBuilder(PageLayout& out, double width) : out_(out) {
        out_.width_ = width;
        // On a very narrow page the content still gets 40 points, even if it then runs past the
        // right margin.
        root_.width = std::max(width - 2 * PageLayout::kMargin, 40.0);
        y_ = PageLayout::kMargin;
    }

    void html(const webkit::DOMDocument& doc) {
        walkChildren(doc, root_, 0);
        // Inline content after the last block is still waiting in the open flow.
        endFlow();
        finish();
    }

    void text(const std::string& body) {
        Context ctx = root_;
        ctx.style.mono = true;
        ctx.style.size = 13;
        ctx.pre = true;
        std::size_t lines = 0, start = 0;
        while (start < body.size()) {
            std::size_t end = body.find('\n', start);
            std::string_view line = std::string_view(body).substr(
                start, end == std::string::npos ? std::string::npos : end - start);
            // Lines ending in "\r\n" are cut at the newline, which leaves the "\r" behind.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // A blank line keeps its height.
            beginFlow(ctx);
            flow_->addText(line.empty() ? std::string_view(" ") : line, ctx.style);
            // Every 64th line closes its flow instead of adding a break; the next line opens a new
            // one directly below, as no margin is pending. 130 lines of text make flows of 64, 64
            // and 2.
            if (++lines % kLinesPerFlow == 0) endFlow();
            else flow_->addLineBreak();
            if (end == std::string::npos) break;
            start = end + 1;
        }
        endFlow();
        finish();
    }

    void picture(const Ref<UIImage>& image) {
        // Without a picture the page has no boxes and is only as high as its two margins.
        if (image) {
            CGSize natural = image->size();
            CGSize shown = fitted(natural, root_.width);
            place(PageBox::Kind::Image, {{PageLayout::kMargin, y_}, shown}, nullptr).image = image;
            y_ += shown.height;
        }
        finish();
    }

private:
    // Only ever shrinks, keeping the proportions: 800 by 600 in a width of 400 becomes 400 by 300,
    // while 100 by 50 stays as it is.
    static CGSize fitted(CGSize s, double width) {
        if (s.width <= width || s.width <= 0) return s;
        return {width, s.height * width / s.width};
    }

    // The reference points into the vector and holds only until the next box is added, so callers
    // set the image or flow on it at once.
    PageBox& place(PageBox::Kind kind, CGRect frame, const DOMElement* element) {
        PageBox b;
        b.kind = kind;
        b.frame = frame;
        b.element = element;
        out_.boxes_.push_back(std::move(b));
        return out_.boxes_.back();
    }

    // A margin still pending below the last block is dropped; the page margin stands there
    // instead.
    void finish() { out_.size_ = {out_.width_, std::ceil(y_ + PageLayout::kMargin)}; }

    // --- vertical spacing: adjoining margins collapse to the larger ---
    void margin(double m) { pendingMargin_ = std::max(pendingMargin_, m); }
    // Must run just before something is placed, and before y_ is read for its frame. A paragraph
    // (10) followed by an h2 (12) ends up 12 apart, not 22; above the first content no margin is
    // added.
    void advanceToContent() {
        if (placedAny_) y_ += pendingMargin_;
        pendingMargin_ = 0;
        placedAny_ = true;
    }

    // --- inline flows ---
    void beginFlow(const Context& ctx) {
        // An open flow keeps the context it began with. That holds because block ends the flow
        // before it changes the column or the block element; only styles and links vary within one
        // flow.
        if (flow_) return;
        flow_ = std::make_shared<InlineFlow>(ctx.style.size);
        flowCtx_ = ctx;
    }

    // Closes the open flow, if any, and turns it into placed boxes. Laying out has to wait until
    // here, since the wrapping depends on all the content gathered.
    void endFlow() {
        if (!flow_) return;
        std::shared_ptr<InlineFlow> flow = std::move(flow_);
        flow_.reset();
        afterBlank_ = true;
        // Blanks between two blocks leave the pending margin untouched, so they add no space. A
        // waiting list marker needs its line even when the flow is empty.
        if (flow->empty() && marker_.empty()) return;
        advanceToContent();
        flow->layout(flowCtx_.width);
        const CGPoint origin{flowCtx_.x, y_};
        if (!marker_.empty()) placeMarker(origin);
        if (!flow->empty()) {
            place(PageBox::Kind::Text, {origin, flow->size()}, flowCtx_.block).flow = flow;
            // Stored after the text box, so the controls are painted over the flow and found
            // before it by activeElementAt, which searches from the back.
            for (std::size_t i = 0; i < flow->boxCount(); ++i) placeInlineBox(*flow, i, origin);
            y_ += flow->size().height;
        } else {
            // A marker standing alone takes one line of 1.2 times the text size: 16.8 points at
            // size 14.
            y_ += flowCtx_.style.size * 1.2;
        }
    }

    void placeMarker(CGPoint origin) {
        auto m = std::make_shared<InlineFlow>(markerStyle_.size);
        m->addText(marker_, markerStyle_);
        // Laid out in one line first, since its width is needed to end it 6 points left of the
        // text: a marker 10 wide beside text at x 40 starts at 24.
        m->layout(0);
        const CGSize s = m->size();
        place(PageBox::Kind::Text, {{origin.x - s.width - 6, origin.y}, s}, markerElement_).flow = m;
        // Clearing it keeps the item's later flows from showing the marker again.
        marker_.clear();
        markerElement_ = nullptr;
    }

    // The parts of an inline box drawn over its flow.
    void placeInlineBox(const InlineFlow& flow, std::size_t i, CGPoint origin) {
        const DOMElement* e = flow.boxElement(i);
        CGRect r = flow.boxRect(i);
        // Whole points keep frames and pictures crisp.
        r.origin.x = std::round(r.origin.x + origin.x);
        r.origin.y = std::round(r.origin.y + origin.y);
        // The flow knows only the box's size and place. Its kind, label and picture were put aside
        // under the element by addInlineBox, and meet their frame here.
        auto it = inlineBoxes_.find(e);
        if (it == inlineBoxes_.end()) return;
        PageBox b = it->second;
        b.frame = r;
        out_.boxes_.push_back(std::move(b));
    }

    // Text with blanks collapsed across the flow, as browsers show it: a
    // blank belongs to the text it stands in, none starts a line.
    void addText(std::string_view s, const Context& ctx) {
        if (ctx.pre) {
            if (s.empty()) return;
            beginFlow(ctx);
            flow_->addText(s, ctx.style, ctx.link);
            afterBlank_ = s.back() == '\n';
            return;
        }
        // afterBlank_ carries over from one call to the next: "a " followed by " b" in another
        // style adds "a " and then "b", with the one blank in the first style.
        std::string piece;
        for (char c : s) {
            if (!isBlank(c)) piece += c;
            else if (!afterBlank_) piece += ' ';
            afterBlank_ = isBlank(c);
        }
        // Text that shrinks to nothing must not open a flow.
        if (piece.empty()) return;
        beginFlow(ctx);
        flow_->addText(piece, ctx.style, ctx.link);
    }

    void addInlineBox(PageBox box, CGSize size, const DOMElement& e, const Context& ctx) {
        beginFlow(ctx);
        // A blank that follows the box is to be shown.
        afterBlank_ = false;
        box.element = &e;
        // The box and the margin on both sides must fit in one line: a column 300 wide leaves room
        // for 296.
        const double room = std::max(1.0, ctx.width - 2 * InlineFlow::kBoxMargin);
        flow_->addBox({std::min(size.width, room), size.height}, &e);
        inlineBoxes_[&e] = std::move(box);
    }

    void lineBreak(const Context& ctx) {
        beginFlow(ctx);
        flow_->addLineBreak();
        // Blanks after the break would otherwise indent the new line.
        afterBlank_ = true;
    }

    // --- the tree ---
    void walkChildren(const DOMNode& node, const Context& ctx, int depth) {
        for (const auto& child : node.children()) walk(*child, ctx, depth + 1);
    }

    void walk(const DOMNode& node, const Context& ctx, int depth) {
        if (node.nodeType() == DOMNode::TEXT_NODE) {
            addText(node.textContent(), ctx);
            return;
        }
        auto* e = dynamic_cast<const DOMElement*>(&node);
        // Nodes that are neither text nor elements, such as comments, show nothing.
        if (!e) return;
        if (depth > kMaxDepth) {
            addText(e->textContent(), ctx);
            return;
        }
        const std::string& tag = e->localName();
        if (hiddenElements().count(tag) || e->hasAttribute("hidden")) return;
        if (tag == "br") return lineBreak(ctx);
        if (tag == "img") return image(*e, ctx);
        if (tag == "input" || tag == "button" || tag == "select" || tag == "textarea") return control(*e, ctx);
        if (tag == "hr") {
            // The flow must end before the margin is asked for, or the rule's 8 points would be
            // spent above the text that precedes it.
            endFlow();
            margin(8);
            advanceToContent();
            place(PageBox::Kind::Rule, {{ctx.x, y_}, {ctx.width, 1}}, e);
            y_ += 1;
            margin(8);
            return;
        }
        if (blockElements().count(tag)) return block(*e, ctx, depth);

        // Styles are changed on a copy, so they end with the element and its siblings keep ctx.
        Context inner = ctx;
        if (tag == "a" && e->hasAttribute("href")) {
            inner.link = e;
            inner.style.link = true;
        } else if (tag == "b" || tag == "strong" || tag == "th") {
            inner.style.bold = true;
        } else if (tag == "i" || tag == "em" || tag == "cite" || tag == "var") {
            inner.style.italic = true;
        } else if (tag == "code" || tag == "tt" || tag == "kbd" || tag == "samp") {
            inner.style.mono = true;
        } else if (tag == "small") {
            // Nested small elements shrink step by step, 14 to 12 to 10, but never below 8.
            inner.style.size = std::max(8.0, ctx.style.size - 2);
        }
        // Keeps neighbouring cells apart. The blank after one cell and the one before the next
        // collapse into a single blank in addText, except in preformatted text.
        if (tag == "td" || tag == "th") addText(" ", ctx);
        walkChildren(*e, inner, depth);
        if (tag == "td" || tag == "th") addText(" ", ctx);
    }

    void block(const DOMElement& e, const Context& ctx, int depth) {
        const std::string& tag = e.localName();
        // What was gathered so far belongs to the surrounding block, so it is placed with that
        // block's column before the new margin is asked for.
        endFlow();
        Context inner = ctx;
        inner.block = &e;
        // Reading tag[0] needs a name that is not empty; walk calls this only for names in
        // blockElements.
        if (tag[0] == 'h' && tag.size() == 2 && tag[1] >= '1' && tag[1] <= '6') {
            inner.style.size = headingSize(tag);
            inner.style.bold = true;
        } else if (tag == "pre") {
            inner.pre = true;
            inner.style.mono = true;
            inner.style.size = 13;
        } else if (tag == "ul" || tag == "ol" || tag == "blockquote" || tag == "dd") {
            // Taking at most a quarter of the column keeps the width above zero however deep lists
            // nest: a column 80 wide is indented by 20, not 24.
            const double indent = std::min(24.0, ctx.width / 4);
            inner.x += indent;
            inner.width -= indent;
        }
        margin(marginOf(tag, inner.style.size));

        // A list numbers its items; an item shows its marker on its first line.
        std::optional<long> savedNumber = listNumber_;
        // With start="5" the items read 5., 6. and so on. An unordered list clears the number,
        // which gives its items bullets even inside a numbered list.
        if (tag == "ol") listNumber_ = static_cast<long>(numberAttribute(e, "start").value_or(1));
        else if (tag == "ul") listNumber_.reset();
        if (tag == "li") {
            if (listNumber_) marker_ = std::to_string((*listNumber_)++) + ".";
            else marker_ = "\xE2\x80\xA2";  // a bullet
            markerStyle_ = InlineStyle{};
            // The marker takes over only the item's text size; bold, italic and link styles around
            // the list do not reach it.
            markerStyle_.size = inner.style.size;
            markerElement_ = &e;
        }
        walkChildren(e, inner, depth);
        endFlow();
        if (tag == "li" && !marker_.empty()) {
            // An empty item still shows its marker.
            beginFlow(inner);
            endFlow();
        }
        if (tag == "ol" || tag == "ul") listNumber_ = savedNumber;
        margin(marginOf(tag, inner.style.size));
    }

    void image(const DOMElement& e, const Context& ctx) {
        auto w = numberAttribute(e, "width"), h = numberAttribute(e, "height");
        PageBox box;
        CGSize size{w.value_or(20), h.value_or(20)};
        // Only a picture written into the address itself can be shown; any other address, or bytes
        // that give no picture, ends as a placeholder of the size asked for, 20 points for each
        // side not given.
        if (auto bytes = dataURLBytes(e.attribute("src").value_or("")))
            if (auto img = UIImage::imageWithBytes(*bytes)) {
                CGSize natural = img->size();
                // One given side sets the other by the picture's proportions: width 100 for a
                // picture of 400 by 200 gives 100 by 50. With both given they are used as they
                // stand, even if that distorts it.
                if (w && !h && natural.width > 0) size = {*w, *w * natural.height / natural.width};
                else if (h && !w && natural.height > 0) size = {*h * natural.width / natural.height, *h};
                else if (!w && !h) size = natural;
                box.kind = PageBox::Kind::Image;
                box.image = img;
            }
        if (!box.image) box.kind = PageBox::Kind::Placeholder;
        addInlineBox(std::move(box), fitted(size, ctx.width - 2 * InlineFlow::kBoxMargin), e, ctx);
    }

    void control(const DOMElement& e, const Context& ctx) {
        const std::string& tag = e.localName();
        const double size = ctx.style.size;
        auto font = UIFont::systemFontOfSize(size);
        const double lineHeight = std::ceil(font->lineHeight());
        PageBox box;
        box.textSize = size;
        if (tag == "button" ||
            (tag == "input" && (inputType(e) == "submit" || inputType(e) == "button" || inputType(e) == "reset"))) {
            box.kind = PageBox::Kind::Button;
            box.label = buttonLabel(e);
            CGSize text = sizeWithFont(box.label, font.get());
            // Leaves 12 points free on each side of the words.
            addInlineBox(std::move(box), {text.width + 24, lineHeight + 12}, e, ctx);
            return;
        }
        if (tag == "input") {
            std::string type = inputType(e);
            if (type == "hidden") return;
            if (type == "image") return image(e, ctx);
            if (type == "checkbox" || type == "radio") {
                box.kind = PageBox::Kind::Check;
                box.checked = e.hasAttribute("checked");
                // drawCheck tells a radio button from a checkbox by this label.
                box.label = type;
                addInlineBox(std::move(box), {13, 13}, e, ctx);
                return;
            }
            box.kind = PageBox::Kind::Field;
            box.label = e.attribute("value").value_or("");
            // The box holds one asterisk for each byte of the value in place of the value itself.
            if (type == "password") box.label = std::string(box.label.size(), '*');
            const double chars = numberAttribute(e, "size").value_or(20);
            // A width of about 0.55 of the text size is allowed for each character: 20 characters
            // at size 14 make 20 * 14 * 0.55 + 12 = 166 points, and 600 is the limit.
            addInlineBox(std::move(box), {std::min(chars * size * 0.55 + 12, 600.0), lineHeight + 8}, e, ctx);
            return;
        }
        box.kind = PageBox::Kind::Field;
        if (tag == "select") {
            box.label = selectedOption(e);
            CGSize text = sizeWithFont(box.label, font.get());
            addInlineBox(std::move(box), {text.width + 32, lineHeight + 8}, e, ctx);
            return;
        }
        // A text area shows its text in rows of its own.
        box.label = e.textContent();
        box.mono = true;
        const double rows = numberAttribute(e, "rows").value_or(2), cols = numberAttribute(e, "cols").value_or(20);
        // The defaults of 20 columns and 2 rows give a box 172 wide and two lines plus 8 points
        // high. The caps of 600 points and 100 rows keep large attribute values from making a huge
        // box.
        addInlineBox(std::move(box), {std::min(cols * 8 + 12, 600.0), std::min(rows, 100.0) * lineHeight + 8}, e, ctx);
    }

    PageLayout& out_;
    Context root_;
    // Top of the next content in page coordinates, before the pending margin is added.
    double y_ = 0;
    double pendingMargin_ = 0;
    bool placedAny_ = false;
    std::shared_ptr<InlineFlow> flow_;
    Context flowCtx_;
    bool afterBlank_ = true;  // at the start of a line or after a blank
    // Inline boxes waiting for their flow to be laid out, keyed by element; each element is walked
    // once, so no entry replaces another.
    std::map<const DOMElement*, PageBox> inlineBoxes_;
    // The next item's number; empty outside a numbered list.
    std::optional<long> listNumber_;
    // Not empty while the current item's marker still waits for its first line.
    std::string marker_;
    InlineStyle markerStyle_;
    const DOMElement* markerElement_ = nullptr;
};

PageLayout PageLayout::forPage(const webkit::WebPage& page, double width) {
    PageLayout layout;
    PageLayoutBuilder builder(layout, width);
    const std::string& mime = page.mimeType();
    // A parsed document goes first whatever the type says; the type is looked at only without one.
    // rfind with position 0 tests whether the type starts with "text/".
    if (auto doc = page.document()) builder.html(*doc);
    else if (mime.rfind("text/", 0) == 0 || mime == "application/json" || mime == "application/xml")
        builder.text(page.body());
    // A picture may come with no type of its own ("application/octet-stream").
    else builder.picture(UIImage::imageWithBytes(page.body()));
    return layout;
}

// Gives the first match in list order, or an empty rectangle when the element has no box and no
// text of its own in a flow.
CGRect PageLayout::frameOf(const webkit::DOMElement* element) const {
    if (!element) return {};
    for (const PageBox& b : boxes_) {
        // A text box's own element is the block around it and is not matched here; links are
        // looked up in the flow's runs instead.
        if (b.kind != PageBox::Kind::Text && b.element.get() == element) return b.frame;
        if (b.kind != PageBox::Kind::Text || !b.flow) continue;
        CGRect r = b.flow->textRectOf(element);
        // The flow answers relative to its own top left, so the box's origin is added to get page
        // coordinates.
        if (r.size.width > 0) return {{r.origin.x + b.frame.origin.x, r.origin.y + b.frame.origin.y}, r.size};
    }
    return {};
}

const webkit::DOMElement* PageLayout::activeElementAt(CGPoint p) const {
    // From the back, because later boxes lie on top of earlier ones.
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        const PageBox& b = *it;
        if (!b.frame.contains(p)) continue;
        switch (b.kind) {
            case PageBox::Kind::Text:
                if (!b.flow) continue;
                if (auto* e = b.flow->textElementAt({p.x - b.frame.origin.x, p.y - b.frame.origin.y})) return e;
                // This continues the loop, not the switch: where no element's text is under the
                // point, the boxes stored earlier still get their turn.
                continue;
            case PageBox::Kind::Button:
                return b.element.get();
            case PageBox::Kind::Image:
            case PageBox::Kind::Placeholder:
                // The link around a picture takes precedence over the picture itself.
                if (auto* a = enclosingLink(b.element.get())) return a;
                if (b.element && b.element->localName() == "input") return b.element.get();  // an image button
                return nullptr;
            // Fields, checks and rules answer null at once, so nothing beneath them is found.
            default:
                return nullptr;
        }
    }
    return nullptr;
}

}  // namespace uikit

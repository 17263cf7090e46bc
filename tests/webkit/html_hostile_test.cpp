// Markup from outside (message bodies, pasted or inserted HTML) may nest
// without end, carry endless attributes or be enormous: it is read, or
// refused as garbage, quickly and without a crash.
#include <gtest/gtest.h>

#include <string>

#include "json/hostile_texts.h"
#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/dom_text.h"
#include "webkit/html_limits.h"
#include "webkit/html_parser.h"

namespace {

using hostile::repeat;
using webkit::DOMDocument;
using webkit::DOMElement;
using webkit::DOMNode;

// How many elements deep the first-child chain below `n` goes.
int depthBelow(const DOMNode* n) {
    int depth = 0;
    // Goes down in a loop and not by recursion, so a tree a million deep does not use up the
    // stack. It follows first children only and stops at text.
    for (const DOMNode* at = n->firstChild(); at && at->nodeType() == DOMNode::ELEMENT_NODE; at = at->firstChild())
        ++depth;
    return depth;
}

std::string attributes(int count) {
    std::string s;
    // Each name is different, a0="0", a1="1" and so on, so that none can be dropped as a repeat of
    // an earlier one.
    for (int i = 0; i < count; ++i) s += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return s;
}

// Taken from the parser's own limits, so the cases at the limit and one past it move along when a
// limit changes.
constexpr int kNesting = webkit::kMaxHTMLNesting;
constexpr int kAttributes = webkit::kMaxHTMLAttributes;

TEST(HostileHTML, DeepOrCrowdedMarkupIsReadOrRefusedAsAWhole) {
    struct Case {
        const char* what;
        std::string html;
        // Counts the elements the parser adds by itself: for unclosed cells it is 4, for table,
        // tbody, tr and td. Unclosed paragraphs give 1, since each <p> closes the one before.
        int depth;     // elements deep along the first children; -1: refused
        // So 20000 unclosed paragraphs are 20000 siblings, while list items all sit in one <ul>,
        // which counts as 1.
        int children;  // of the element the markup was set in, when read
    } cases[] = {
        {"divs at the limit", repeat("<div>", kNesting), kNesting, 1},
        {"divs past the limit", repeat("<div>", kNesting + 1), -1, 0},
        {"divs a million deep", repeat("<div>", 1000000), -1, 0},
        {"closed divs a million deep", repeat("<div>", 1000000) + repeat("</div>", 1000000), -1, 0},
        {"bold a million times", repeat("<b>", 1000000), -1, 0},
        {"alternating formatting", repeat("<b><i>", 300), -1, 0},
        {"end tags hidden in comments", repeat("<div><!-- </div> -->", 100000), -1, 0},
        {"end tags hidden in attributes", repeat("<div title='</div>'>", 100000), -1, 0},
        {"end tags the parser ignores", repeat("<span><div></span>", 1000), -1, 0},
        {"svg a million deep", "<svg>" + repeat("<g>", 1000000), -1, 0},
        {"unclosed paragraphs", repeat("<p>x", 20000), 1, 20000},
        {"unclosed list items", "<ul>" + repeat("<li>x", 20000) + "</ul>", 2, 1},
        {"unclosed cells and rows", "<table>" + repeat("<tr><td>x", 20000) + "</table>", 4, 1},
        {"self-closed svg shapes", "<svg>" + repeat("<path d='M0 0'/>", 20000) + "</svg>", 2, 1},
        {"raw text that looks deep", "<script>" + repeat("<div>", 100000) + "</script>", 1, 1},
        {"closed siblings", repeat("<span></span>", 1000000), 1, 1000000},
        {"attributes at the limit", "<p" + attributes(kAttributes) + ">x", 1, 1},
        {"attributes past the limit", "<p" + attributes(kAttributes + 1) + ">x", -1, 0},
        {"attributes behind a quoted '>'", "<p x='>'" + attributes(100000) + ">", -1, 0},
        {"attributes in a tag the text ends in", "<p" + attributes(100000), -1, 0},
        {"tags in an attribute value", "<p x=\"" + repeat("<b", 1000) + "\">x", 1, 1},
    };
    auto doc = DOMDocument::parseHTML("");
    for (const auto& c : cases) {
        auto host = doc->createElement("div");
        // The old content shows that refused markup empties the element: without it, an empty host
        // could also mean that nothing was done.
        host->setInnerHTML("<i>old</i>");
        host->setInnerHTML(c.html);
        if (c.depth < 0) {
            // Parsed once more by itself, since setInnerHTML gives no result from which the reason
            // could be read.
            auto parsed = webkit::parseHTMLDocument(c.html);
            EXPECT_FALSE(host->hasChildNodes()) << c.what;
            ASSERT_FALSE(parsed) << c.what;
            EXPECT_NE(parsed.error().message().find("markup refused"), std::string::npos) << c.what;
            // The page of refused markup is an empty one, as for garbage.
            auto page = DOMDocument::parseHTML(c.html);
            // Stops the test if there is no body, because the next line follows the pointer.
            ASSERT_TRUE(page->body()) << c.what;
            EXPECT_FALSE(page->body()->hasChildNodes()) << c.what;
        } else {
            EXPECT_EQ(depthBelow(host.get()), c.depth) << c.what;
            EXPECT_EQ(host->children().size(), static_cast<std::size_t>(c.children)) << c.what;
        }
    }
}

TEST(HostileHTML, AHundredMegabytesAreRefusedAndTheLimitIsNot) {
    std::string html;
    // Takes the full 104857600 bytes at once, so the text does not have to be moved as it grows.
    html.reserve(100u << 20);
    // The three bytes of "<p>" and the filling come to exactly the largest size allowed.
    html.append("<p>").append(webkit::kMaxHTMLBytes - 3, 'x');
    EXPECT_TRUE(webkit::checkHTMLLimits(html));
    // Fills up to 100 megabytes. The subtraction needs the limit to lie below that, or the
    // unsigned result would wrap.
    html.append((100u << 20) - html.size(), 'x');
    auto refused = webkit::parseHTMLDocument(html);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("larger than"), std::string::npos);
    auto host = DOMDocument::parseHTML("")->createElement("div");
    host->setInnerHTML(html);
    EXPECT_FALSE(host->hasChildNodes());
}

TEST(HostileHTML, AMillionDeepTreeFromTheDOMSerialisesClonesAndFrees) {
    auto doc = DOMDocument::parseHTML("");
    objc::Ref<DOMNode> top = doc->createTextNode("x");
    // Builds the tree from the inside out, wrapping the text in one more div each round. The
    // parser, which would refuse such depth, takes no part.
    for (int i = 0; i < 1000000; ++i) {
        auto e = doc->createElement("div");
        // Must come before top is replaced: from here on the new div holds the old tree, which
        // would otherwise lose its last reference.
        e->appendChild(top.get());
        top = e;
    }
    // Fits because top is a div after the first round; only before the loop was it the text.
    auto* element = static_cast<DOMElement*>(top.get());
    const std::string html = element->innerHTML();
    // The outermost div is not part of its own inner markup, so 999999 pairs of 11 characters and
    // the "x" make 10999990.
    EXPECT_EQ(html.size(), 999999 * std::string("<div></div>").size() + 1);
    auto copy = top->cloneNode(true);
    EXPECT_EQ(copy->textContent(), "x");
    // Counted below the copy itself, hence one less than the million divs.
    EXPECT_EQ(depthBelow(copy.get()), 999999);
    // Its own markup is refused when read back: deeper than the parser goes.
    auto again = doc->createElement("div");
    again->setInnerHTML(html);
    EXPECT_FALSE(again->hasChildNodes());
    // Copy and original are freed one after the other, each by giving up its last reference. The
    // plain pointer element must not be used after this.
    copy.reset();
    top.reset();  // neither may overflow the stack
}

}  // namespace

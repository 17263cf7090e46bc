/*
 * Checks that HTML text becomes the right DOM tree and that the tree is written back as normalised
 * markup. Most markup rules sit in one table, whose cases go through innerHTML twice, so the
 * output must also be stable when it is read again. The parsing tests then look at the nodes
 * themselves, at replaced children, and at how the enclosing element or a missing tag changes the
 * result. The serialising tests build nodes through DOM calls instead, to check escaping, refused
 * names and void elements without the parser's help.
 */
#include <gtest/gtest.h>

#include "dom_test_support.h"

using namespace webkit;
using webkit::testing::child;
using webkit::testing::documentWithBody;

namespace {

// The name becomes part of the test's name, input is what is assigned to innerHTML, and expected
// is what reading it back must give.
struct MarkupCase {
    const char* name;
    const char* input;
    const char* expected;
};

// Where the texts differ, the output is the normal form: double quotes round attribute values,
// lower-case HTML names, no slash on void elements, and characters in place of entities except
// where escaping is needed. The "A" after \xA9 is a literal of its own because a hex escape takes
// in all hex digits that follow it.
const MarkupCase kMarkup[] = {
    {"nested", "<div><p>a<b>b<i>c</i></b></p></div>", "<div><p>a<b>b<i>c</i></b></p></div>"},
    {"quotes and ampersands in attributes", R"(<a href="x?a=1&amp;b=2" title='say "hi"'>t</a>)",
     R"(<a href="x?a=1&amp;b=2" title="say &quot;hi&quot;">t</a>)"},
    {"angle brackets in attributes", R"(<span title="a<b>c">x</span>)", R"(<span title="a&lt;b&gt;c">x</span>)"},
    {"attribute order kept", R"(<img width="3" src="a.png" alt="b">)", R"(<img width="3" src="a.png" alt="b">)"},
    {"void elements", R"(a<br>b<hr/><input type="text"><img src=x>)", R"(a<br>b<hr><input type="text"><img src="x">)"},
    {"text escaping", "1 &lt; 2 &amp;&amp; 3 &gt; 2", "1 &lt; 2 &amp;&amp; 3 &gt; 2"},
    {"entities decoded then escaped", "&eacute;&#x41;&nbsp;&quot;",
     "\xC3\xa9"
     "A&nbsp;\""},
    {"unicode", "h\xC3\xa9llo \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
     "h\xC3\xa9llo \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {"raw text kept", "<style>a > b { content: \"&\" }</style>", "<style>a > b { content: \"&\" }</style>"},
    {"comments", "<!-- note -->x", "<!-- note -->x"},
    {"leading newline of pre survives", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
    {"missing end tags implied", "<p>a<p>b", "<p>a</p><p>b</p>"},
    {"unknown elements lower-cased", "<Foo-Bar Data-X=1>z</Foo-Bar>", R"(<foo-bar data-x="1">z</foo-bar>)"},
    {"svg names keep their case", R"(<svg viewBox="0 0 1 1"><linearGradient xlink:href="#a"/></svg>)",
     R"(<svg viewBox="0 0 1 1"><linearGradient xlink:href="#a"></linearGradient></svg>)"},
    {"empty", "", ""},
};

class InnerHTML : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(InnerHTML, ParsesAndSerialisesBack) {
    auto doc = documentWithBody("");
    // Made in upper case on purpose: outerHTML below still has to start with "<div>".
    auto div = doc->createElement("DIV");
    div->setInnerHTML(GetParam().input);
    EXPECT_EQ(div->innerHTML(), GetParam().expected);
    // What we write must read back to the same tree.
    auto again = doc->createElement("div");
    // Feeds the output back in. Text escaped too little or twice would change on this second pass.
    again->setInnerHTML(div->innerHTML());
    EXPECT_EQ(again->innerHTML(), div->innerHTML());
    EXPECT_EQ(div->outerHTML(), std::string("<div>") + GetParam().expected + "</div>");
}

INSTANTIATE_TEST_SUITE_P(Cases, InnerHTML, ::testing::ValuesIn(kMarkup), [](const auto& info) {
    std::string n = info.param.name;
    // GoogleTest accepts only letters, digits and underscores here, so "void elements" becomes
    // "void_elements". Names in the table must stay distinct after this replacement. The cast
    // keeps isalnum from getting a negative value.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(HTMLParsing, BuildsElementsTextAndDecodedAttributes) {
    auto doc = documentWithBody("");
    auto div = doc->createElement("div");
    div->setInnerHTML(R"(x<b class="k" data-v="1&amp;2">y</b>)");
    // Stops the test on a wrong count, since child() looks up its index with at(), which throws
    // when out of range.
    ASSERT_EQ(div->children().size(), 2u);
    EXPECT_EQ(child<DOMText>(div.get(), 0)->data(), "x");
    // child() gives null when the node is of another type, hence the check before b is used.
    auto* b = child<DOMElement>(div.get(), 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->tagName(), "B");
    EXPECT_EQ(b->attribute("data-v"), "1&2");
    // Attribute names are looked up without regard to case, while tagName above answers in upper
    // case.
    EXPECT_EQ(b->attribute("CLASS"), "k");
    EXPECT_EQ(b->parentNode(), div.get());
    EXPECT_EQ(b->ownerDocument().get(), doc.get());
    EXPECT_EQ(div->textContent(), "xy");
}

TEST(HTMLParsing, SettingInnerHTMLReplacesChildren) {
    auto doc = documentWithBody("<div id=d><p>old</p></div>");
    DOMElement* div = doc->getElementById("d");
    ASSERT_NE(div, nullptr);
    // The Ref keeps the old paragraph alive after it leaves the tree, so its parent can still be
    // asked for below.
    objc::Ref<DOMNode> old = div->firstChild();
    div->setInnerHTML("<i>new</i>");
    EXPECT_EQ(div->innerHTML(), "<i>new</i>");
    EXPECT_EQ(old->parentNode(), nullptr);
}

TEST(HTMLParsing, FragmentsParseInTheirElementsContext) {
    // Rows parsed as a div's contents would lose their tags.
    auto doc = documentWithBody("<table><tbody id=t></tbody></table><textarea id=a></textarea>");
    doc->getElementById("t")->setInnerHTML("<tr><td>x</td></tr>");
    EXPECT_EQ(doc->getElementById("t")->innerHTML(), "<tr><td>x</td></tr>");
    // A textarea's content is plain text to the HTML parser, so the tags survive as characters and
    // show up in textContent.
    doc->getElementById("a")->setInnerHTML("<b>x</b>");
    EXPECT_EQ(doc->getElementById("a")->textContent(), "<b>x</b>");
}

TEST(HTMLParsing, WholeDocument) {
    // The html, head and body tags are left out; the parser has to supply them, put the title in
    // the head and start the body at the paragraph.
    auto doc = DOMDocument::parseHTML("<!DOCTYPE html><title>T &amp; U</title><p>x");
    ASSERT_NE(doc->documentElement(), nullptr);
    EXPECT_EQ(doc->documentElement()->tagName(), "HTML");
    ASSERT_NE(doc->head(), nullptr);
    EXPECT_EQ(doc->head()->innerHTML(), "<title>T &amp; U</title>");
    ASSERT_NE(doc->body(), nullptr);
    EXPECT_EQ(doc->body()->innerHTML(), "<p>x</p>");
    // The doctype is a node of the document itself and comes before the html element.
    auto* doctype = child<DOMDocumentType>(doc.get(), 0);
    ASSERT_NE(doctype, nullptr);
    EXPECT_EQ(doctype->name(), "html");
    EXPECT_EQ(doc->getElementsByTagName("P")->length(), 1u);
}

TEST(HTMLParsing, EmptyInputStillGivesHeadAndBody) {
    auto doc = DOMDocument::parseHTML("");
    ASSERT_NE(doc->body(), nullptr);
    EXPECT_NE(doc->head(), nullptr);
    EXPECT_EQ(doc->body()->innerHTML(), "");
}

TEST(HTMLSerialising, NodesMadeThroughTheDOMAreEscaped) {
    auto doc = documentWithBody("");
    auto a = doc->createElement("A");
    EXPECT_TRUE(a->setAttributeValue("href", "http://h/?a=1&b=\"2\""));
    EXPECT_TRUE(a->setAttributeValue("title", "t"));
    // Matches the existing href in spite of its case. The attribute keeps its place before title
    // and no second one is added.
    EXPECT_TRUE(a->setAttributeValue("HREF", "http://h/?a=1&b=\"2\"&c"));  // replaces in place
    // The two bytes are a no-break space in UTF-8, which is written back as the entity.
    a->appendChild(doc->createTextNode("<script>\xC2\xA0").get());
    EXPECT_EQ(a->outerHTML(),
              R"(<a href="http://h/?a=1&amp;b=&quot;2&quot;&amp;c" title="t">&lt;script&gt;&nbsp;</a>)");
}

TEST(HTMLSerialising, NamesThatWouldBreakMarkupAreRefused) {
    auto doc = documentWithBody("");
    auto p = doc->createElement("p");
    // Each text is empty or holds a character that would end the name or the tag when written out.
    // Attributes report false and elements come back null.
    for (const char* bad : {"", "x onload", "a=b", "a\"", "a>", "a/b"}) {
        EXPECT_FALSE(p->setAttributeValue(bad, "v")) << bad;
        EXPECT_EQ(doc->createElement(bad), nullptr) << bad;
    }
    // The refused calls have left no trace on the element.
    EXPECT_EQ(p->outerHTML(), "<p></p>");
}

TEST(HTMLSerialising, VoidElementsHaveNoInnerHTML) {
    auto doc = documentWithBody("");
    auto br = doc->createElement("br");
    // The text is accepted as a child, yet neither outerHTML nor innerHTML writes it, since a void
    // element has no content in markup.
    br->appendChild(doc->createTextNode("lost").get());
    EXPECT_EQ(br->outerHTML(), "<br>");
    EXPECT_EQ(br->innerHTML(), "");
}

}  // namespace

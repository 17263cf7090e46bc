/*
 * Checks the node tree itself: linking, moving, replacing, cloning and releasing nodes, and
 * refusing changes that would break the tree. Tests start from a document parsed by
 * documentWithBody, change it through node methods, and compare returned nodes, parent and sibling
 * links and the serialised HTML. A tree change answers with a node when it is made and with null
 * when it is refused, and a refusal must leave everything in place. The last test reaches the same
 * classes through message sends.
 */
#include <gtest/gtest.h>

#include "dom_test_support.h"
#include "objc/runtime.h"

using namespace webkit;
using objc::Ref;
using webkit::testing::child;
using webkit::testing::documentWithBody;

namespace {

TEST(DOMTree, CreateAndAppend) {
    auto doc = documentWithBody("");
    auto div = doc->createElement("div");
    auto text = doc->createTextNode("a & b");
    auto span = doc->createElement("span");
    EXPECT_EQ(div->appendChild(text.get()), text.get());
    EXPECT_EQ(div->appendChild(span.get()), span.get());
    span->appendChild(doc->createTextNode("!").get());
    doc->body()->appendChild(div.get());

    // The tag name reads back in upper case although the element was created in lower case;
    // serialising writes it in lower case.
    EXPECT_EQ(div->tagName(), "DIV");
    EXPECT_EQ(text->parentNode(), div.get());
    EXPECT_EQ(text->ownerDocument().get(), doc.get());
    EXPECT_EQ(text->nextSibling(), span.get());
    EXPECT_EQ(span->previousSibling(), text.get());
    // Only direct children count: the text and the span, not the "!" inside the span.
    EXPECT_EQ(div->childNodes()->length(), 2u);
    // The text content joins the text of all descendants unescaped, while innerHTML below escapes
    // the ampersand.
    EXPECT_EQ(div->textContent(), "a & b!");
    EXPECT_EQ(doc->body()->innerHTML(), "<div>a &amp; b<span>!</span></div>");
}

TEST(DOMTree, AppendingMovesANodeFromItsOldParent) {
    auto doc = documentWithBody("<p id=a>x<b>y</b></p><p id=b></p>");
    DOMElement* a = doc->getElementById("a");
    DOMElement* b = doc->getElementById("b");
    Ref<DOMNode> bold = a->lastChild();
    // Appending takes the node out of its old parent first, so no separate removal is needed and
    // it never has two parents.
    b->appendChild(bold.get());
    EXPECT_EQ(doc->body()->innerHTML(), R"(<p id="a">x</p><p id="b"><b>y</b></p>)");
    // Inserting a node before itself leaves it where it is.
    a->insertBeforeRefChild(a->firstChild(), a->firstChild());
    EXPECT_EQ(a->innerHTML(), "x");
}

TEST(DOMTree, RefusedChangesLeaveTheTreeAlone) {
    auto doc = documentWithBody("<div id=o><div id=i></div></div><p id=p></p>");
    DOMElement* outer = doc->getElementById("o");
    DOMElement* inner = doc->getElementById("i");
    DOMElement* p = doc->getElementById("p");
    // Taken before the attempts, so that a change which detaches a node first and refuses
    // afterwards would show up at the end.
    const std::string before = doc->body()->innerHTML();

    EXPECT_EQ(inner->appendChild(outer), nullptr);                           // a cycle
    EXPECT_EQ(outer->appendChild(outer), nullptr);                           // itself
    // The node and the reference are the same here too, but p is a child of the body and not of
    // outer, so this is no harmless insertion before itself.
    EXPECT_EQ(outer->insertBeforeRefChild(p, p), nullptr);                   // ref is not a child
    EXPECT_EQ(outer->removeChild(p), nullptr);                               // not a child
    EXPECT_EQ(doc->appendChild(doc->createTextNode("t").get()), nullptr);    // text in a document
    EXPECT_EQ(doc->appendChild(doc->createElement("html").get()), nullptr);  // a second root
    EXPECT_EQ(p->appendChild(nullptr), nullptr);
    auto text = doc->createTextNode("t");
    EXPECT_EQ(text->appendChild(doc->createTextNode("u").get()), nullptr);  // text has no children
    EXPECT_EQ(doc->body()->innerHTML(), before);
}

TEST(DOMTree, FragmentsMoveTheirChildren) {
    auto doc = documentWithBody("<p id=p>z</p>");
    auto fragment = doc->createDocumentFragment();
    fragment->appendChild(doc->createTextNode("x").get());
    fragment->appendChild(doc->createElement("br").get());
    DOMElement* p = doc->getElementById("p");
    // The fragment's children go in one by one in their order, before "z"; the fragment itself
    // never becomes part of the tree.
    p->insertBeforeRefChild(fragment.get(), p->firstChild());
    EXPECT_EQ(p->innerHTML(), "x<br>z");
    EXPECT_FALSE(fragment->hasChildNodes());
}

TEST(DOMTree, RemoveReplaceAndTextContent) {
    auto doc = documentWithBody("<p id=p>a<b>b</b>c</p>");
    DOMElement* p = doc->getElementById("p");
    // The Ref keeps the element alive once its parent has let go of it, so it can still be
    // examined after the removal.
    Ref<DOMNode> b = child(p, 1);
    EXPECT_EQ(p->removeChild(b.get()), b.get());
    EXPECT_EQ(b->parentNode(), nullptr);
    EXPECT_EQ(p->innerHTML(), "ac");
    auto i = doc->createElement("i");
    // The new node is the first argument and the one it replaces the second. The check asks only
    // that the result is not null.
    EXPECT_EQ(p->replaceChildOldChild(i.get(), p->firstChild()).get() != nullptr, true);
    EXPECT_EQ(p->innerHTML(), "<i></i>c");
    // All children are replaced by a single text node. The string is not parsed as markup, so its
    // angle brackets come out escaped.
    p->setTextContent("<new>");
    EXPECT_EQ(p->innerHTML(), "&lt;new&gt;");
    ASSERT_EQ(p->children().size(), 1u);
    EXPECT_EQ(p->firstChild()->nodeType(), DOMNode::TEXT_NODE);
}

TEST(DOMTree, NodesMovedBetweenDocumentsChangeOwner) {
    auto one = documentWithBody("<p id=p><b>x</b></p>");
    auto two = documentWithBody("");
    Ref<DOMNode> p = one->getElementById("p");
    two->body()->appendChild(p.get());
    // The new owner must reach the whole subtree, so the b inside the paragraph is checked as well
    // as the paragraph.
    EXPECT_EQ(p->ownerDocument().get(), two.get());
    EXPECT_EQ(p->firstChild()->ownerDocument().get(), two.get());
    EXPECT_EQ(one->body()->innerHTML(), "");
}

TEST(DOMTree, DeepCloneCopiesTheSubtree) {
    auto doc = documentWithBody(R"(<p id=p class="c">a<b>b</b></p>)");
    // A deep clone copies attributes and descendants but stays detached, so the document does not
    // gain a second element with this id.
    Ref<DOMNode> copy = doc->getElementById("p")->cloneNode(true);
    auto* element = dynamic_cast<DOMElement*>(copy.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->outerHTML(), R"(<p id="p" class="c">a<b>b</b></p>)");
    EXPECT_EQ(copy->parentNode(), nullptr);
    // The copied child must point to the copied parent; a link back to the original would tie the
    // two trees together.
    EXPECT_EQ(child(copy.get(), 1)->parentNode(), copy.get());
    // A shallow clone keeps the attributes and leaves the children out.
    EXPECT_EQ(dynamic_cast<DOMElement*>(doc->getElementById("p")->cloneNode(false).get())->outerHTML(),
              R"(<p id="p" class="c"></p>)");
}

TEST(DOMTree, VeryDeepTreesSerialiseAndGoAwayWithoutRecursion) {
    auto doc = documentWithBody("");
    // Deep enough that code using one stack frame per level would be likely to run out of stack.
    constexpr int kDepth = 200000;
    Ref<DOMNode> top = doc->createTextNode("x");
    // Builds from the inside out: each new element takes the previous top as its child before top
    // is moved on to it, so the inner part is held throughout.
    for (int i = 0; i < kDepth; ++i) {
        auto e = doc->createElement("i");
        e->appendChild(top.get());
        top = e;
    }
    const std::string html = static_cast<DOMElement*>(top.get())->outerHTML();
    // Each level adds the 7 characters of "<i></i>" and the text adds one: 200000 * 7 + 1 =
    // 1400001.
    EXPECT_EQ(html.size(), kDepth * std::string("<i></i>").size() + 1);
    EXPECT_EQ(top->textContent(), "x");
    // The parents hold their children, so dropping the outermost node releases the entire chain.
    top.reset();  // must not overflow the stack
}

TEST(DOMTree, ReachableThroughTheRuntime) {
    auto doc = documentWithBody("");
    using objc::send;
    objc::Value a = send(doc, "createElement:", "A");
    ASSERT_TRUE(a.isObject());
    EXPECT_TRUE(send(a, "isKindOfClass:", objc::objc_getClass("DOMElement")).toBool());
    // The element also counts as its base class, so the runtime's class chain has to mirror the
    // C++ one.
    EXPECT_TRUE(send(a, "isKindOfClass:", objc::objc_getClass("DOMNode")).toBool());
    send(a, "setAttribute:value:", "href", "http://x/");
    objc::Value text = send(doc, "createTextNode:", "http://x/");
    send(a, "appendChild:", text);
    send(send(doc, "body"), "appendChild:", a);
    EXPECT_EQ(send(a, "tagName").str(), "A");
    EXPECT_EQ(send(a, "getAttribute:", "href").str(), "http://x/");
    // A missing attribute is nil rather than an empty string, so callers can tell the two apart.
    EXPECT_TRUE(send(a, "getAttribute:", "title").isNil());
    EXPECT_TRUE(send(a, "hasAttribute:", "href").toBool());
    EXPECT_EQ(send(text, "data").str(), "http://x/");
    EXPECT_EQ(send(text, "nodeType").toInt(), 3);
    EXPECT_EQ(send(text, "parentNode").object(), a.object());
    EXPECT_EQ(send(a, "ownerDocument").object(), doc.get());
    EXPECT_EQ(send(send(a, "childNodes"), "length").toInt(), 1);
    EXPECT_EQ(send(send(doc, "body"), "innerHTML").str(), R"(<a href="http://x/">http://x/</a>)");
    // Unlike setting the text content, this parses the string as markup. It replaces the old text
    // and leaves the element's own href alone.
    send(a, "setInnerHTML:", "<b>x</b>");
    EXPECT_EQ(send(a, "outerHTML").str(), R"(<a href="http://x/"><b>x</b></a>)");
    EXPECT_EQ(send(a, "textContent").str(), "x");
}

}  // namespace

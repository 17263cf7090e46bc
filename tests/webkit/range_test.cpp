/*
 * Exercises range editing on small parsed documents: placing boundaries, deleting, inserting and
 * collapsing, and keeping boundaries right while the tree changes around them. The fixture's load
 * builds a document and a fresh range on it, so it has to run before anything else in a test. A
 * test then moves the range, edits through it or through the nodes, and compares the serialised
 * HTML with the range's container and offset. An offset counts UTF-16 units when the container is
 * text and children when it is an element. The last test goes through the same steps by message
 * sends.
 */
#include <gtest/gtest.h>

#include "dom_test_support.h"
#include "objc/runtime.h"

using namespace webkit;
using objc::Ref;
using webkit::testing::child;
using webkit::testing::documentWithBody;

namespace {

class RangeTest : public ::testing::Test {
protected:
    void load(const std::string& body) {
        // Document and range are replaced together, so the range belongs to the document just
        // loaded.
        doc = documentWithBody(body);
        range = doc->createRange();
    }
    DOMElement* body() { return doc->body(); }
    // The index counts all child nodes, elements included, and the node found there has to be a
    // text node.
    DOMText* textOf(const char* id, std::size_t i = 0) { return child<DOMText>(doc->getElementById(id), i); }
    // The element comes back detached and owned by the returned Ref. In make("img").get() the
    // temporary lives until the end of the full expression, long enough for the tree to take the
    // node.
    Ref<DOMElement> make(const char* tag, const char* text = nullptr) {
        auto e = doc->createElement(tag);
        if (text) e->appendChild(doc->createTextNode(text).get());
        return e;
    }

    Ref<DOMDocument> doc;
    Ref<DOMRange> range;
};

TEST_F(RangeTest, DeleteWithinOneTextNode) {
    load("<p id=p>hello world</p>");
    DOMText* text = textOf("p");
    // The start goes first: a start placed beyond the current end pulls the end along, and the
    // next call then moves the end out to 7.
    ASSERT_TRUE(range->setStartOffset(text, 2));
    ASSERT_TRUE(range->setEndOffset(text, 7));
    // Units 2 up to but not including 7 of "hello world" are "llo w", which leaves "he" and
    // "orld".
    EXPECT_EQ(range->toString(), "llo w");
    range->deleteContents();
    EXPECT_EQ(body()->innerHTML(), "<p id=\"p\">heorld</p>");
    EXPECT_TRUE(range->collapsed());
    EXPECT_EQ(range->startContainer(), text);
    EXPECT_EQ(range->startOffset(), 2u);
}

TEST_F(RangeTest, DeleteAcrossElementsKeepsTheOuterParts) {
    load("<p id=a>ab<b>cd</b>ef</p><p id=m>mid</p><p id=z>gh<i>ij</i></p>");
    // The range runs from inside "ab" to inside "gh", so it cuts two paragraphs and covers the
    // middle one whole.
    ASSERT_TRUE(range->setStartOffset(textOf("a"), 1));
    ASSERT_TRUE(range->setEndOffset(textOf("z"), 1));
    EXPECT_EQ(range->toString(), "bcdefmidg");
    range->deleteContents();
    // The two cut paragraphs stay separate elements and are not merged. Only the fully covered
    // nodes, such as the paragraph m and the b, are removed.
    EXPECT_EQ(body()->innerHTML(), R"(<p id="a">a</p><p id="z">h<i>ij</i></p>)");
    EXPECT_TRUE(range->collapsed());
    // The start and end were in different subtrees, so the range collapses into their common
    // ancestor, just after the first cut paragraph: child offset 1 of the body.
    EXPECT_EQ(range->startContainer(), body());
    EXPECT_EQ(range->startOffset(), 1u);
}

TEST_F(RangeTest, DeleteFromAnElementBoundaryIntoText) {
    load("<div id=d><i>x</i><b>y</b>tail</div>");
    DOMElement* d = doc->getElementById("d");
    // In an element the offset is a child index: 1 lies after the i and before the b.
    ASSERT_TRUE(range->setStartOffset(d, 1));
    ASSERT_TRUE(range->setEndOffset(child<DOMText>(d, 2), 2));
    range->deleteContents();
    EXPECT_EQ(d->innerHTML(), "<i>x</i>il");
    // The start container holds the end container here, so the start boundary survives the
    // deletion unchanged.
    EXPECT_EQ(range->startContainer(), d);
    EXPECT_EQ(range->startOffset(), 1u);
}

TEST_F(RangeTest, SelectNodeContentsThenDeleteEmptiesIt) {
    load("<div id=d>a<b>b</b>c</div>");
    DOMElement* d = doc->getElementById("d");
    // Selects from child offset 0 to 3, the boundaries being in the div itself, so the div stays
    // when its contents go.
    ASSERT_TRUE(range->selectNodeContents(d));
    range->deleteContents();
    EXPECT_EQ(d->innerHTML(), "");
    EXPECT_EQ(range->startContainer(), d);
    EXPECT_EQ(range->endOffset(), 0u);
}

TEST_F(RangeTest, InsertAtACursorInsideText) {
    load("<p id=p>hello</p>");
    DOMElement* p = doc->getElementById("p");
    ASSERT_TRUE(range->setStartOffset(textOf("p"), 2));
    // Collapsing to the start turns the range into a cursor between "he" and "llo".
    range->collapse(true);
    ASSERT_TRUE(range->insertNode(make("img").get()));
    EXPECT_EQ(p->innerHTML(), "he<img>llo");
    // After an insertion the range ends behind the new node, so collapsing to the end puts the
    // cursor there. The children are now "he", the image and "llo".
    range->collapse(false);
    EXPECT_EQ(range->startContainer(), p);
    EXPECT_EQ(range->startOffset(), 2u);  // right after the image
}

TEST_F(RangeTest, NodesInsertedOneAfterAnotherKeepTheirOrder) {
    // What inserting a batch of attachments does: insert, collapse to the
    // end, insert the next.
    load("<p id=p>ab</p>");
    DOMElement* p = doc->getElementById("p");
    ASSERT_TRUE(range->setStartOffset(textOf("p"), 1));
    range->collapse(true);
    // Deleting with a collapsed range changes nothing, so the same sequence serves a cursor and a
    // selection.
    range->deleteContents();
    ASSERT_TRUE(range->insertNode(make("i", "1").get()));
    // Without this collapse the next node would not be sure to land behind this one. The cursor is
    // now in the paragraph at child offset 2, so later insertions have no text to split.
    range->collapse(false);
    ASSERT_TRUE(range->insertNode(make("i", "2").get()));
    range->collapse(false);
    ASSERT_TRUE(range->insertNode(doc->createTextNode("3").get()));
    range->collapse(false);
    EXPECT_EQ(p->innerHTML(), "a<i>1</i><i>2</i>3b");
    // The cursor is after the last one.
    ASSERT_TRUE(range->insertNode(make("u").get()));
    // The u goes between "3" and "b", so these are still two text nodes although they serialise
    // side by side.
    EXPECT_EQ(p->innerHTML(), "a<i>1</i><i>2</i>3<u></u>b");
}

TEST_F(RangeTest, ASelectionIsReplaced) {
    load("<p id=p>hello <b>big</b> world</p>");
    DOMElement* p = doc->getElementById("p");
    // Child 0 is "hello " and child 2 is " world", so cutting at 2 and 3 keeps "he" and "rld".
    ASSERT_TRUE(range->setStartOffset(child<DOMText>(p, 0), 2));
    ASSERT_TRUE(range->setEndOffset(child<DOMText>(p, 2), 3));
    range->deleteContents();
    // The deletion left the cursor in the paragraph between the two remaining texts, so this goes
    // in without splitting either.
    ASSERT_TRUE(range->insertNode(make("img").get()));
    range->collapse(false);
    ASSERT_TRUE(range->insertNode(make("br").get()));
    range->collapse(false);
    EXPECT_EQ(p->innerHTML(), "he<img><br>rld");
}

TEST_F(RangeTest, InsertAtAnElementBoundaryAndOfAFragment) {
    load("<div id=d><hr></div>");
    DOMElement* d = doc->getElementById("d");
    ASSERT_TRUE(range->setStartOffset(d, 1));
    auto fragment = doc->createDocumentFragment();
    fragment->appendChild(doc->createTextNode("x").get());
    fragment->appendChild(make("br").get());
    // Inserting a fragment puts its children in its place. The range then ends after both of them,
    // at offset 1 + 2 = 3.
    ASSERT_TRUE(range->insertNode(fragment.get()));
    range->collapse(false);
    EXPECT_EQ(range->startOffset(), 3u);
    ASSERT_TRUE(range->insertNode(make("wbr").get()));
    EXPECT_EQ(d->innerHTML(), "<hr>x<br><wbr>");
}

TEST_F(RangeTest, OffsetsCountUTF16Units) {
    // The literal is split because a hex escape takes every hex digit that follows, so a "b" right
    // after \x80 would become part of it.
    load(
        "<p id=p>a\xF0\x9F\x98\x80"
        "b</p>");  // a, a character outside the BMP, b
    DOMText* text = textOf("p");
    // One unit each for a and b and two for the surrogate pair make 4, although the UTF-8 text has
    // 6 bytes.
    EXPECT_EQ(text->length(), 4u);
    // Offset 3 is just behind the pair; counted in characters it would have been the end of the
    // text.
    ASSERT_TRUE(range->setStartOffset(text, 3));
    range->collapse(true);
    ASSERT_TRUE(range->insertNode(make("br").get()));
    EXPECT_EQ(doc->getElementById("p")->innerHTML(), "a\xF0\x9F\x98\x80<br>b");
}

TEST_F(RangeTest, OtherRangesFollowTheChanges) {
    load("<p id=p>hello</p><p id=q>x</p>");
    DOMText* text = textOf("p");
    Ref<DOMRange> later = doc->createRange();
    // This range waits at the end of "hello" while the other one splits the text at 2, so its
    // place becomes offset 3 in the new node "llo".
    ASSERT_TRUE(later->setStartOffset(text, 5));
    later->collapse(true);
    ASSERT_TRUE(range->setStartOffset(text, 2));
    ASSERT_TRUE(range->insertNode(make("img").get()));
    // The split moved the text after the cursor into a new node; the other
    // range went with it.
    ASSERT_TRUE(later->insertNode(make("u").get()));
    EXPECT_EQ(doc->getElementById("p")->innerHTML(), "he<img>llo<u></u>");

    // A range inside a removed subtree ends up where the subtree was.
    Ref<DOMRange> inside = doc->createRange();
    ASSERT_TRUE(inside->setStartOffset(textOf("q"), 1));
    body()->removeChild(doc->getElementById("q"));
    EXPECT_EQ(inside->startContainer(), body());
    // The paragraph q was child 1 of the body, so that index is where the boundary lands.
    EXPECT_EQ(inside->startOffset(), 1u);
}

TEST_F(RangeTest, BoundariesFollowInsertionsAndTextEdits) {
    load("<p id=p><b>1</b><b>2</b></p><p id=t>hello world</p>");
    DOMElement* p = doc->getElementById("p");
    DOMText* text = textOf("t");
    // One boundary to follow: where it is set, and the offset it must have after all three edits
    // below.
    struct Watch {
        DOMNode* node;
        std::size_t offset;
        std::size_t expected;
    };
    std::vector<std::pair<Ref<DOMRange>, Watch>> watches;
    // Inserting at child 1 leaves a boundary at 1 alone and moves 2 to 3. In the text, units 2 to
    // 5 are replaced by one: offset 4 was inside and falls back to 2, while 8 becomes 8 - 4 + 1 =
    // 5 and 11 becomes 8.
    for (Watch w : {Watch{p, 0, 0}, Watch{p, 1, 1}, Watch{p, 2, 3}, Watch{text, 2, 2}, Watch{text, 4, 2},
                    Watch{text, 8, 5}, Watch{text, 11, 8}}) {
        Ref<DOMRange> r = doc->createRange();
        // Only the start is set. The end comes along, which is why each range must still be
        // collapsed at the end.
        ASSERT_TRUE(r->setStartOffset(w.node, w.offset));
        watches.emplace_back(r, w);
    }
    p->insertBeforeRefChild(make("i").get(), child(p, 1));  // between the two b's
    p->appendChild(make("i").get());                        // after every boundary
    text->replaceDataLengthData(2, 4, "y");                 // "llo " becomes "y"
    EXPECT_EQ(text->data(), "heyworld");
    for (auto& [r, w] : watches) {
        EXPECT_EQ(r->startContainer(), w.node);
        EXPECT_EQ(r->startOffset(), w.expected) << "from offset " << w.offset;
        EXPECT_TRUE(r->collapsed());
    }
}

TEST_F(RangeTest, BadBoundariesAndInsertionsAreRefused) {
    load("<p id=p>ab</p><!--c-->");
    DOMText* text = textOf("p");
    ASSERT_TRUE(range->setStartOffset(text, 1));
    // The text is two units long, so 2 is the last valid offset. A refused boundary leaves the
    // range as it was.
    EXPECT_FALSE(range->setStartOffset(text, 3));
    EXPECT_FALSE(range->setEndOffset(nullptr, 0));
    EXPECT_EQ(range->startContainer(), text);
    EXPECT_EQ(range->startOffset(), 1u);

    // The cursor's own ancestor cannot go in at the cursor.
    EXPECT_FALSE(range->insertNode(doc->getElementById("p")));
    EXPECT_FALSE(range->insertNode(nullptr));
    // A boundary inside a comment is accepted, but an insertion there is not.
    ASSERT_TRUE(range->setStartOffset(body()->lastChild(), 0));  // inside the comment
    EXPECT_FALSE(range->insertNode(make("b").get()));
    EXPECT_EQ(body()->innerHTML(), "<p id=\"p\">ab</p><!--c-->");
}

TEST_F(RangeTest, StartAfterEndMovesTheEnd) {
    load("<p id=p>abc</p><p id=q>def</p>");
    ASSERT_TRUE(range->setStartOffset(textOf("p"), 1));
    ASSERT_TRUE(range->setEndOffset(textOf("p"), 2));
    // The new start lies behind the old end in document order, so the end jumps to it and the
    // range is empty.
    ASSERT_TRUE(range->setStartOffset(textOf("q"), 1));
    EXPECT_TRUE(range->collapsed());
    EXPECT_EQ(range->endContainer(), textOf("q"));
    // The other direction works the same way: an end placed before the start pulls the start back.
    ASSERT_TRUE(range->setEndOffset(textOf("p"), 0));
    EXPECT_EQ(range->startContainer(), textOf("p"));
    EXPECT_TRUE(range->collapsed());
}

TEST_F(RangeTest, DrivenByMessageSends) {
    load("<p id=p>hello world</p>");
    using objc::send;
    objc::Value r = send(doc, "createRange");
    objc::Value text = objc::Value(textOf("p"));
    // Units 6 to 11 of "hello world" are "world", so after the deletion the cursor is at the end
    // of "hello ".
    send(r, "setStart:offset:", text, 6);
    send(r, "setEnd:offset:", text, 11);
    EXPECT_FALSE(send(r, "collapsed").toBool());
    send(r, "deleteContents");
    objc::Value a = send(doc, "createElement:", "A");
    send(a, "setAttribute:value:", "href", "http://l/");
    send(a, "appendChild:", send(doc, "createTextNode:", "http://l/"));
    send(r, "insertNode:", a);
    send(r, "collapse:", false);
    EXPECT_EQ(send(r, "startContainer").object(), doc->getElementById("p"));
    // The text "hello " is child 0 and the link child 1, so the place behind the link is 2.
    EXPECT_EQ(send(r, "startOffset").toInt(), 2);
    EXPECT_EQ(doc->getElementById("p")->innerHTML(), R"(hello <a href="http://l/">http://l/</a>)");
    send(r, "selectNodeContents:", a);
    // The link holds a single text node, so its contents end at child offset 1.
    EXPECT_EQ(send(r, "endOffset").toInt(), 1);
    send(r, "collapse:", true);
    EXPECT_EQ(send(r, "endContainer").object(), a.object());
    EXPECT_EQ(send(r, "endOffset").toInt(), 0);
}

}  // namespace

// Pages as a person sees them in the web view: dark text on a white page
// where the layout puts it, links blue, buttons and fields framed,
// pictures shown, and the content moving with the scroll offset.
#include <string>

#include "foundation/text_encoding.h"
#include "graphics/pixel_probe.h"
#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/view_renderer.h"
#include "uikit/web/page_layout.h"
#include "web_fixture.h"

namespace webtest {
namespace {

using uikit::CGRect;
using uikit::PageBox;
using uikit::RGBA8;

// The page background, handed to the ink search as the colour that does not count as ink.
constexpr RGBA8 kWhite{255, 255, 255, 255};

// The colour tests use loose bounds because the edges of drawn text blend into the background. A
// mid grey is neither dark nor white.
bool isDark(RGBA8 p) { return p.r < 110 && p.g < 110 && p.b < 110; }
bool isWhite(RGBA8 p) { return p.r > 250 && p.g > 250 && p.b > 250; }
bool isRed(RGBA8 p) { return p.r > 200 && p.g < 60 && p.b < 60; }

// Moves a box from page to view coordinates when dy is the negative scroll offset.
CGRect shifted(CGRect r, double dy) { return {{r.origin.x, r.origin.y + dy}, r.size}; }

// PNG bytes of a picture in one colour.
std::string solidPNG(uikit::CGSize size, double r, double g, double b) {
    auto ctx = uikit::CGContext::createBitmap(size, 1, true);
    // The colour has to be set before the fill. Full alpha makes every pixel the same plain
    // colour, so the tests can count them.
    uikit::CGContextSetRGBFillColor(ctx.get(), r, g, b, 1);
    uikit::CGContextFillRect(ctx.get(), {{0, 0}, size});
    return ctx->makeImage()->pngBytes();
}

// Adds loading from a string or from bytes, drawing the view into an image, and finding layout
// boxes by element id. Expected places come from the layout's own boxes, so the tests compare the
// drawing with the layout instead of fixed coordinates.
class PageDrawingTest : public WebViewTest {
protected:
    void show(const std::string& html) {
        // The base address has no listener, so a relative picture address in the markup cannot be
        // loaded.
        web->loadHTMLStringBaseURL(html, Value("http://127.0.0.1:1/"));
        // A failed assertion here leaves only this helper and the test goes on, which is one
        // reason the tests check their boxes before using them.
        ASSERT_TRUE(settle());
        ASSERT_TRUE(web->pageLayout());
    }
    void showData(const std::string& bytes, const std::string& mime) {
        web->loadDataMIMETypeTextEncodingNameBaseURL(foundation::NSData::create(bytes), mime, "utf-8",
                                                     Value("http://127.0.0.1:1/doc"));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(web->pageLayout());
    }
    // Draws the view as it is at this moment, so the frame and the scroll offset have to be set
    // before the call.
    Ref<uikit::UIImage> picture() { return uikit::renderViewTreeToImage(web.get()); }
    // Refers to the current layout's own list; look boxes up again after loading another page.
    const std::vector<PageBox>& boxes() const { return web->pageLayout()->boxes(); }
    // The first box made for the element with that id.
    const PageBox* boxOf(const std::string& id, PageBox::Kind kind) const {
        // The kind has to match as well as the id because one element can have several boxes. A
        // list item even has two text boxes, its marker and its content.
        for (const auto& b : boxes())
            if (b.kind == kind && b.element && b.element->attribute("id") == id) return &b;
        // Null when the element got no box of that kind, so a result must be checked before it is
        // used.
        return nullptr;
    }
};

TEST_F(PageDrawingTest, HeadingParagraphLinkAndButtonDrawWhereTheLayoutPutsThem) {
    show(
        "<h1 id=h>Welcome</h1><p id=p>Read <a href=/next>the notes</a> first.</p>"
        "<form action=/go method=post><button id=b name=act value=ok>Allow</button></form>");
    const PageBox* heading = boxOf("h", PageBox::Kind::Text);
    const PageBox* para = boxOf("p", PageBox::Kind::Text);
    const PageBox* button = boxOf("b", PageBox::Kind::Button);
    ASSERT_TRUE(heading && para && button);
    EXPECT_EQ(button->label, "Allow");
    // Stacked down the page in order, the heading larger than a line of text.
    EXPECT_LT(heading->frame.maxY(), para->frame.minY());
    EXPECT_LT(para->frame.maxY(), button->frame.minY());
    // Both blocks fit on one line at this width, so their heights compare the line heights.
    EXPECT_GT(heading->frame.size.height, para->frame.size.height * 1.4);

    auto img = picture();
    ASSERT_TRUE(img);
    // The ink is whatever differs from the given background; the result has its darkest colour,
    // its extent and its pixel count.
    auto headingInk = pixels::inkIn(*img, heading->frame, kWhite);
    auto paraInk = pixels::inkIn(*img, para->frame, kWhite);
    EXPECT_TRUE(isDark(headingInk.darkest));
    EXPECT_TRUE(isDark(paraInk.darkest));
    EXPECT_GT(headingInk.height(), paraInk.height());
    // The link's words are blue; the heading has none.
    EXPECT_GT(pixels::count(*img, para->frame, pixels::isBlue), 10);
    EXPECT_EQ(pixels::count(*img, heading->frame, pixels::isBlue), 0);
    // Between the blocks and around the page, nothing but white.
    CGRect gap{{0, heading->frame.maxY() + 1}, {320, para->frame.minY() - heading->frame.maxY() - 2}};
    // The gap stops one pixel short of both boxes, so blurred edge rows do not count as stray ink.
    EXPECT_EQ(pixels::count(*img, gap, [](RGBA8 p) { return !isWhite(p); }), 0);
    // Covers everything from just under the button to the bottom of the view at 480.
    CGRect below{{0, button->frame.maxY() + 2}, {320, 480 - button->frame.maxY() - 2}};
    EXPECT_EQ(pixels::count(*img, below, [](RGBA8 p) { return !isWhite(p); }), 0);
    // The button: a grey frame around a light fill with its dark label inside.
    const CGRect f = button->frame;
    EXPECT_FALSE(isWhite(img->pixelAt(int(f.minX()), int(f.midY()))));
    // Four pixels in from the corner is past the frame and still short of the label, so this is
    // the plain fill.
    RGBA8 fill = img->pixelAt(int(f.minX() + 4), int(f.minY() + 4));
    EXPECT_TRUE(pixels::isGrey(fill) && fill.r > 200 && fill.r < 250) << int(fill.r);
    // Measured against the button's fill instead of white, and three pixels in on each side, so
    // that neither the fill nor the frame counts as ink.
    auto label = pixels::inkIn(*img, {{f.minX() + 3, f.minY() + 3}, {f.size.width - 6, f.size.height - 6}}, fill);
    EXPECT_TRUE(isDark(label.darkest));
    // White again just right of the button shows that it is as wide as its frame and not as the
    // page.
    EXPECT_TRUE(isWhite(img->pixelAt(int(f.maxX()) + 3, int(f.midY()))));
}

TEST_F(PageDrawingTest, TextWrapsToTheViewWidthAndSetsTheContentSize) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " ";
    double lastHeight = 0;
    // Goes from wide to narrow because each pass expects a taller paragraph than the last. The
    // height starts at 0, so the first pass only has to have some.
    for (double width : {320.0, 200.0}) {
        SCOPED_TRACE(width);
        // Set before the page is loaded, so the text is laid out at this width.
        web->setFrame({{0, 0}, {width, 100}});
        show("<p id=p>" + words + "</p>");
        const PageBox* para = boxOf("p", PageBox::Kind::Text);
        ASSERT_TRUE(para);
        // The half point allows for fractional text widths.
        EXPECT_LE(para->frame.maxX(), width - uikit::PageLayout::kMargin + 0.5);
        EXPECT_GT(para->frame.size.height, lastHeight);  // narrower: more lines
        lastHeight = para->frame.size.height;
        // Taller than the view: the scroll view can reach the page's end.
        EXPECT_GT(web->pageLayout()->size().height, 100);
        EXPECT_EQ(web->scrollView()->contentSize().height, web->pageLayout()->size().height);
        auto img = picture();
        auto ink = pixels::inkIn(*img, {{0, 0}, {width, 100}}, kWhite);
        // Makes sure there is any text at all, since an empty picture would pass the check on the
        // right edge.
        EXPECT_GT(ink.pixels, 100);
        EXPECT_LT(ink.right, width - uikit::PageLayout::kMargin + 1);
    }
}

TEST_F(PageDrawingTest, ListsFieldsAndPicturesGetTheirBoxes) {
    // Built here and embedded as a data URL, so the picture needs no server.
    const std::string red = solidPNG({40, 20}, 1, 0, 0);
    const std::string b64 = foundation::base64Encode(red);
    // The first literal is wrapped in a string because two plain literals cannot be added.
    show(std::string("<ul><li id=u1>one</li></ul><ol start=3><li id=o1>three</li><li id=o2>four</li></ol>") +
         "<form><input id=q name=q value=hello><input id=c type=checkbox checked>"
         "<select id=s><option>S</option><option selected>Medium</option></select>"
         "<input id=g type=submit value=Go></form><img id=pic src=\"data:image/png;base64," +
         b64 + "\"><img id=ph width=50 height=30 src=missing.png><hr id=r>");
    struct Case {
        std::string id;
        PageBox::Kind kind;
        std::string label;
    };
    // The label is the text a control shows: a field's value, the selected option rather than the
    // first one, or a button's caption. A check box gives its type, and boxes of flowing text,
    // pictures and rules leave it empty.
    const Case cases[] = {
        {"u1", PageBox::Kind::Text, ""},       {"o1", PageBox::Kind::Text, ""},
        {"q", PageBox::Kind::Field, "hello"},  {"c", PageBox::Kind::Check, "checkbox"},
        {"s", PageBox::Kind::Field, "Medium"}, {"g", PageBox::Kind::Button, "Go"},
        {"pic", PageBox::Kind::Image, ""},     {"ph", PageBox::Kind::Placeholder, ""},
        {"r", PageBox::Kind::Rule, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const PageBox* b = boxOf(c.id, c.kind);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->label, c.label);
    }
    // Without width and height attributes the picture takes its own size. The placeholder below
    // has no picture to measure and takes its size from the attributes.
    EXPECT_EQ(boxOf("pic", PageBox::Kind::Image)->frame.size, (uikit::CGSize{40, 20}));
    EXPECT_EQ(boxOf("ph", PageBox::Kind::Placeholder)->frame.size, (uikit::CGSize{50, 30}));
    EXPECT_TRUE(boxOf("c", PageBox::Kind::Check)->checked);

    auto img = picture();
    // Markers stand left of their items: a bullet, then "3." and "4.".
    for (const char* id : {"u1", "o1", "o2"}) {
        SCOPED_TRACE(id);
        std::vector<const PageBox*> two;
        for (const auto& b : boxes())
            if (b.kind == PageBox::Kind::Text && b.element && b.element->attribute("id") == id) two.push_back(&b);
        // One box is the marker and the other the item's text.
        ASSERT_EQ(two.size(), 2u);
        // Sorted by position, so the test does not depend on which of the two the layout lists
        // first.
        if (two[0]->frame.minX() > two[1]->frame.minX()) std::swap(two[0], two[1]);
        const PageBox* marker = two[0];
        const PageBox* item = two[1];
        EXPECT_LT(marker->frame.maxX(), item->frame.minX());
        EXPECT_LT(marker->frame.size.width, item->frame.size.width);
        // Equal tops put the marker on the item's first line.
        EXPECT_EQ(marker->frame.minY(), item->frame.minY());
        EXPECT_TRUE(isDark(pixels::inkIn(*img, marker->frame, kWhite).darkest));
    }
    // The picture is drawn from its bytes; the missing one is a framed box.
    const CGRect pic = boxOf("pic", PageBox::Kind::Image)->frame;
    // All 800 pixels must be red, so the picture is neither scaled nor shifted against its box.
    EXPECT_EQ(pixels::count(*img, pic, isRed), 40 * 20);
    const CGRect ph = boxOf("ph", PageBox::Kind::Placeholder)->frame;
    EXPECT_FALSE(isWhite(img->pixelAt(int(ph.minX()), int(ph.midY()))));
    // The right edge of a frame lies one past its last pixel, hence the minus one.
    EXPECT_FALSE(isWhite(img->pixelAt(int(ph.maxX()) - 1, int(ph.midY()))));
    // The check below looks two pixels inside the field, so the dark ink found has to be the value
    // and not the frame.
    const CGRect q = boxOf("q", PageBox::Kind::Field)->frame;
    EXPECT_TRUE(isDark(
        pixels::inkIn(*img, {{q.minX() + 2, q.minY() + 2}, {q.size.width - 4, q.size.height - 4}}, kWhite).darkest));
}

TEST_F(PageDrawingTest, ScrollingMovesTheDrawnContent) {
    std::string html;
    for (int i = 0; i < 60; ++i) html += "<p id=p" + std::to_string(i) + ">Paragraph " + std::to_string(i) + "</p>";
    show(html);
    // The page has to be well over the view's height, or the offsets used below could not be
    // reached.
    ASSERT_GT(web->scrollView()->contentSize().height, 1000);
    // A paragraph first seen below the top; scrolled by 200 it is 200 higher.
    const PageBox* target = nullptr;
    for (const auto& b : boxes())
        if (b.kind == PageBox::Kind::Text && b.frame.minY() > 300 && b.frame.maxY() < 470) {
            // A box between 300 and 470 is inside the 480 high view now, and still inside it
            // between 100 and 270 after scrolling by 200.
            target = &b;
            break;
        }
    ASSERT_TRUE(target);
    auto before = picture();
    // Scrolling changes only where things are drawn. The boxes keep their page coordinates, which
    // is why the expected area is shifted by hand.
    web->scrollView()->setContentOffset({0, 200});
    auto after = picture();
    auto inkBefore = pixels::inkIn(*before, target->frame, kWhite);
    auto inkAfter = pixels::inkIn(*after, shifted(target->frame, -200), kWhite);
    // Guards the comparisons below, which two blank areas would also satisfy.
    ASSERT_GT(inkBefore.pixels, 20);
    // A whole number of pixels moves the text without redrawing its edges differently, so the
    // count can be compared exactly.
    EXPECT_EQ(inkAfter.pixels, inkBefore.pixels);
    EXPECT_EQ(inkAfter.top, inkBefore.top - 200);
    EXPECT_EQ(inkAfter.left, inkBefore.left);
    // Scrolled to the end, the last paragraph shows and the first does not.
    const double end = web->scrollView()->contentSize().height - 480;
    web->scrollView()->setContentOffset({0, end});
    auto last = picture();
    const PageBox* lastPara = boxOf("p59", PageBox::Kind::Text);
    ASSERT_TRUE(lastPara);
    EXPECT_GT(pixels::inkIn(*last, shifted(lastPara->frame, -end), kWhite).pixels, 20);
    // Shifted by the full offset, the first paragraph lies above the picture's top edge, so no ink
    // can be found for it.
    EXPECT_EQ(pixels::inkIn(*last, shifted(boxOf("p0", PageBox::Kind::Text)->frame, -end), kWhite).pixels, 0);
}

TEST_F(PageDrawingTest, TextDocumentShowsItsLinesWrapped) {
    std::string longLine;
    for (int i = 0; i < 30; ++i) longLine += "chunk" + std::to_string(i) + " ";
    // The newlines are kept as line breaks, the empty line included, while the long line also has
    // to wrap.
    showData("first line\n\n" + longLine + "\nlast", "text/plain");
    ASSERT_FALSE(boxes().empty());
    const PageBox& flow = boxes().front();
    EXPECT_EQ(flow.kind, PageBox::Kind::Text);
    EXPECT_LE(flow.frame.maxX(), 320 - uikit::PageLayout::kMargin + 0.5);
    auto img = picture();
    // Ink on the first line, none on the blank one, the long line on several.
    const double line = 16;
    auto first = pixels::inkIn(*img, {{0, 8}, {320, line}}, kWhite);
    EXPECT_TRUE(isDark(first.darkest));
    auto all = pixels::inkIn(*img, {{0, 0}, {320, 480}}, kWhite);
    // Six lines or more, from the top of the first to the bottom of the last, span more than five
    // line heights.
    EXPECT_GT(all.bottom - all.top, line * 5);  // 1 + blank + 3 or more wrapped + last
    EXPECT_LT(all.right, 320 - uikit::PageLayout::kMargin + 1);
}

TEST_F(PageDrawingTest, PictureDocumentIsScaledToFitTheWidth) {
    struct Case {
        // The picture's own size, followed by the size it must have on the page.
        uikit::CGSize size;
        uikit::CGSize shown;
        std::string mime;
    };
    // A width of 608 is more than the 304 left between the margins of a 320 wide view, so it is
    // halved and its height goes from 100 to 50. Smaller pictures are not enlarged. The last case
    // has a type that names no picture format, yet its bytes are still shown as one.
    for (const Case& c : {Case{{40, 30}, {40, 30}, "image/png"}, Case{{608, 100}, {304, 50}, "image/png"},
                          Case{{20, 10}, {20, 10}, "application/octet-stream"}}) {
        SCOPED_TRACE(c.size.width);
        showData(solidPNG(c.size, 1, 0, 0), c.mime);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].kind, PageBox::Kind::Image);
        EXPECT_EQ(boxes()[0].frame.size, c.shown);
        auto img = picture();
        const CGRect r = boxes()[0].frame;
        // Asks for 95 percent because scaling can blend the outermost pixels: for 304 by 50 that
        // is 14440 of 15200.
        EXPECT_GE(pixels::count(*img, r, isRed), int(c.shown.width * c.shown.height * 0.95));
        // Two pixels beyond the right and bottom edges the page is white again, so nothing is
        // drawn outside the box.
        EXPECT_TRUE(isWhite(img->pixelAt(int(r.maxX()) + 2, int(r.midY()))));
        EXPECT_TRUE(isWhite(img->pixelAt(int(r.midX()), int(r.maxY()) + 2)));
    }
}

}  // namespace
}  // namespace webtest

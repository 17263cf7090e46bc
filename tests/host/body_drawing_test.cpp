// What a screenshot of the message body holds: read back from the picture's
// pixels, not compared with a stored file.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "finder/lf_finder_entry.h"
#include "foundation/collections.h"
#include "host/attachment.h"
#include "host/attachment_chip.h"
#include "host/compose_body_field.h"
#include "host/host_classes.h"
#include "host/message_view_controller.h"
#include "objc/runtime.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/image_context.h"
#include "uikit/graphics/view_renderer.h"

namespace {

using objc::CGRect;
using objc::CGSize;
using uikit::RGBA8;

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;  // inclusive pixels
    bool empty() const { return maxX < 0; }
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

bool near(RGBA8 p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}
bool nearlyWhite(RGBA8 p) { return p.r > 250 && p.g > 250 && p.b > 250; }

Box boundsOf(const uikit::UIImage& shot, const std::function<bool(RGBA8)>& match) {
    Box box;
    for (int y = 0; y < shot.pixelHeight(); ++y)
        for (int x = 0; x < shot.pixelWidth(); ++x)
            if (match(shot.pixelAt(x, y))) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

int countOf(const uikit::UIImage& shot, const std::function<bool(RGBA8)>& match) {
    int n = 0;
    for (int y = 0; y < shot.pixelHeight(); ++y)
        for (int x = 0; x < shot.pixelWidth(); ++x) n += match(shot.pixelAt(x, y));
    return n;
}

// The chip around a point inside it: grown until the white page.
Box chipAround(const uikit::UIImage& shot, int x, int y) {
    Box b;
    b.minX = b.maxX = x;
    b.minY = b.maxY = y;
    while (b.minX > 0 && !nearlyWhite(shot.pixelAt(b.minX - 1, y))) --b.minX;
    while (b.maxX + 1 < shot.pixelWidth() && !nearlyWhite(shot.pixelAt(b.maxX + 1, y))) ++b.maxX;
    const int cx = (b.minX + b.maxX) / 2;  // clear of the rounded corners
    b.minY = b.maxY = y;
    while (b.minY > 0 && !nearlyWhite(shot.pixelAt(cx, b.minY - 1))) --b.minY;
    while (b.maxY + 1 < shot.pixelHeight() && !nearlyWhite(shot.pixelAt(cx, b.maxY + 1))) ++b.maxY;
    return b;
}

// A picture of two colours side by side (or one above the other), encoded
// as PNG or JPEG: where each colour lands tells orientation and scale.
objc::Ref<foundation::NSData> twoColourPicture(CGSize size, bool sideBySide, bool jpeg) {
    uikit::UIGraphicsBeginImageContextWithOptions(size, true, 1);
    auto* c = uikit::UIGraphicsGetCurrentContext();
    uikit::CGContextSetRGBFillColor(c, sideBySide ? 1 : 0, 0, sideBySide ? 0 : 1, 1);
    uikit::CGContextFillRect(c, {{0, 0}, size});
    uikit::CGContextSetRGBFillColor(c, sideBySide ? 0 : 1, 1, 0, 1);
    if (sideBySide) uikit::CGContextFillRect(c, {{size.width / 2, 0}, {size.width / 2, size.height}});
    else uikit::CGContextFillRect(c, {{0, size.height / 2}, {size.width, size.height / 2}});
    auto image = uikit::UIGraphicsGetImageFromCurrentImageContext();
    uikit::UIGraphicsEndImageContext();
    return jpeg ? uikit::UIImageJPEGRepresentation(image.get(), 0.95) : uikit::UIImagePNGRepresentation(image.get());
}

bool isRed(RGBA8 p) { return near(p, 255, 0, 0, 40); }
bool isGreen(RGBA8 p) { return near(p, 0, 255, 0, 40); }
bool isBlue(RGBA8 p) { return near(p, 0, 0, 255, 40); }
bool isYellow(RGBA8 p) { return near(p, 255, 255, 0, 40); }
bool isPdfIcon(RGBA8 p) { return near(p, 217, 51, 43, 3); }
bool isTextIcon(RGBA8 p) { return near(p, 89, 115, 140, 3); }
bool isCaret(RGBA8 p) { return near(p, 0, 122, 255, 3); }
bool isLink(RGBA8 p) { return near(p, 0, 102, 217, 60) && p.b > 150 && p.r < 90 && p.g < 115; }
bool isInk(RGBA8 p) { return p.r < 128 && p.g < 128 && p.b < 128; }

class BodyDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host::registerHostClasses(); }

    static objc::Ref<host::MFComposeBodyField> field(CGSize size = {320, 272}) {
        auto f = objc::make<host::MFComposeBodyField>();
        f->setFrame({{0, 0}, size});
        f->setBackgroundColor(uikit::UIColor::whiteColor());  // as the compose screen has it
        return f;
    }
    static void setHTML(host::MFComposeBodyField* f, const std::string& html) {
        objc::send(objc::send(f->document(), "body"), "setInnerHTML:", html);
    }
    // As an extension inserts an attachment: a node from the field, put at
    // the cursor, the cursor after it.
    static void insert(host::MFComposeBodyField* f, const std::string& name, const std::string& type,
                       const objc::Ref<foundation::NSData>& bytes, const char* width = nullptr) {
        objc::Value node = f->nodeForAttachmentDataTextType(objc::Value(bytes), name, type);
        if (width) objc::send(node, "setAttribute:value:", "width", width);
        objc::Value range = f->selectedDOMRange();
        objc::send(range, "insertNode:", node);
        objc::send(range, "collapse:", false);
    }
    static objc::Ref<uikit::UIImage> shot(host::MFComposeBodyField* f) {
        f->layoutIfNeeded();
        return uikit::renderViewTreeToImage(f);
    }
};

TEST_F(BodyDrawing, TextTwoPicturesAndTwoChipsShowWhereTheyAreAndAsLargeAsAsked) {
    auto f = field();
    setHTML(f.get(), "<p>Here are <b>the</b> files, <i>see</i> <a href=\"https://example.test/\">the link</a></p>");
    objc::send(f->selectedDOMRange(), "selectNodeContents:", objc::send(f->document(), "body"));
    objc::send(f->selectedDOMRange(), "collapse:", false);
    insert(f.get(), "left.png", "image/png", twoColourPicture({40, 30}, true, false), "120px");
    insert(f.get(), "top.jpg", "image/jpeg", twoColourPicture({50, 100}, false, true), "60px");
    insert(f.get(), "Report.pdf", "application/pdf", foundation::NSData::create(std::string(2500, 'p')));
    insert(f.get(), "notes.txt", "text/plain", foundation::NSData::create(std::string(16, 't')));
    auto s = shot(f.get());
    ASSERT_TRUE(s);

    // The PNG: 40x30 shown 120 wide, so 90 high; red on the left half.
    const Box red = boundsOf(*s, isRed), green = boundsOf(*s, isGreen);
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(green.empty());
    EXPECT_NEAR(red.width() + green.width(), 120, 2);
    EXPECT_NEAR(red.height(), 90, 2);
    EXPECT_NEAR(green.minX, red.maxX + 1, 2);
    EXPECT_NEAR(green.minY, red.minY, 1);
    // The JPEG: 50x100 shown 60 wide, 120 high; blue above yellow.
    const Box blue = boundsOf(*s, isBlue), yellow = boundsOf(*s, isYellow);
    ASSERT_FALSE(blue.empty());
    ASSERT_FALSE(yellow.empty());
    EXPECT_NEAR(blue.width(), 60, 2);
    EXPECT_NEAR(yellow.maxY - blue.minY + 1, 120, 2);
    EXPECT_LT(blue.maxY, yellow.minY + 2);
    // Pictures stand on one baseline, after the text.
    EXPECT_NEAR(red.maxY, yellow.maxY, 1);
    EXPECT_GT(blue.minX, red.maxX);
    EXPECT_GT(red.minY, 8);

    // Each chip: its icon inside a frame 44 points high, the name's ink in it,
    // below the pictures and apart from each other.
    const Box pdfIcon = boundsOf(*s, isPdfIcon), textIcon = boundsOf(*s, isTextIcon);
    ASSERT_FALSE(pdfIcon.empty());
    ASSERT_FALSE(textIcon.empty());
    const Box pdf = chipAround(*s, pdfIcon.maxX + 3, (pdfIcon.minY + pdfIcon.maxY) / 2);
    const Box txt = chipAround(*s, textIcon.maxX + 3, (textIcon.minY + textIcon.maxY) / 2);
    for (const Box& chip : {pdf, txt}) {
        EXPECT_NEAR(chip.height(), host::kChipHeight, 1);
        EXPECT_GT(chip.width(), 60);
        EXPECT_LT(chip.maxX, 320 - 8 + 1);
        EXPECT_GT(chip.minY, red.maxY);
    }
    EXPECT_TRUE(pdf.maxX < txt.minX || pdf.maxY < txt.minY) << "chips overlap";
    int ink = 0;
    for (int y = pdf.minY; y <= pdf.maxY; ++y)
        for (int x = pdfIcon.maxX + 4; x < pdf.maxX - 2; ++x) ink += isInk(s->pixelAt(x, y));
    EXPECT_GT(ink, 40) << "no name drawn in the chip";

    // The link keeps its colour, above the pictures.
    const Box link = boundsOf(*s, isLink);
    ASSERT_FALSE(link.empty());
    EXPECT_LT(link.maxY, red.minY);
    // The cursor follows the last chip.
    const Box caret = boundsOf(*s, isCaret);
    ASSERT_FALSE(caret.empty());
    EXPECT_GE(caret.minX, txt.maxX - 1);
    EXPECT_LT(caret.minY, txt.maxY);
    EXPECT_GT(caret.maxY, txt.minY);
}

TEST_F(BodyDrawing, StylesChangeTheInk) {
    // Same words in each style: bold has more ink, italic other ink, a link
    // its own colour; plain text none of these.
    auto render = [](const std::string& html) {
        auto f = field({320, 60});
        setHTML(f.get(), html);
        return shot(f.get());
    };
    auto plain = render("Styled words here");
    auto bold = render("<b>Styled words here</b>");
    auto italic = render("<i>Styled words here</i>");
    auto link = render("<a href=\"x\">Styled words here</a>");
    EXPECT_GT(countOf(*bold, isInk), countOf(*plain, isInk) * 6 / 5);
    int differing = 0;
    for (int y = 0; y < plain->pixelHeight(); ++y)
        for (int x = 0; x < plain->pixelWidth(); ++x) differing += !(plain->pixelAt(x, y) == italic->pixelAt(x, y));
    EXPECT_GT(differing, 50);
    EXPECT_GT(countOf(*link, isLink), 40);
    EXPECT_EQ(countOf(*plain, isLink), 0);
}

TEST_F(BodyDrawing, ALongBodyScrollsToTheCursorAndBackToItsStart) {
    auto f = field({320, 200});
    std::string html;
    for (int i = 0; i < 40; ++i) html += "<p>Paragraph " + std::to_string(i) + "</p>";
    setHTML(f.get(), html);
    objc::send(f->selectedDOMRange(), "selectNodeContents:", objc::send(f->document(), "body"));
    objc::send(f->selectedDOMRange(), "collapse:", false);
    insert(f.get(), "tail.pdf", "application/pdf", foundation::NSData::create(std::string("%PDF")));
    auto s = shot(f.get());
    EXPECT_GT(f->contentSize().height, 600);
    EXPECT_GT(f->contentOffset().y, 400);
    // What is on screen is the end: the chip and the cursor.
    EXPECT_FALSE(boundsOf(*s, isPdfIcon).empty());
    EXPECT_FALSE(boundsOf(*s, isCaret).empty());

    // The cursor moved to the start brings the first line back.
    objc::send(f->selectedDOMRange(), "selectNodeContents:", objc::send(f->document(), "body"));
    objc::send(f->selectedDOMRange(), "collapse:", true);
    s = shot(f.get());
    EXPECT_EQ(f->contentOffset().y, 0);
    EXPECT_TRUE(boundsOf(*s, isPdfIcon).empty());
    const Box caret = boundsOf(*s, isCaret);
    ASSERT_FALSE(caret.empty());
    EXPECT_LT(caret.maxY, 40);
}

TEST_F(BodyDrawing, TheCursorInsideTextFallsBetweenItsLetters) {
    auto f = field({320, 60});
    setHTML(f.get(), "WWWW    WWWW");
    objc::Value text = objc::send(objc::send(f->document(), "body"), "firstChild");
    // Offsets in the stored text; the spaces show as one.
    int previous = -1;
    for (int offset : {0, 2, 4, 8, 10, 12}) {
        objc::send(f->selectedDOMRange(), "setStart:offset:", text, offset);
        objc::send(f->selectedDOMRange(), "collapse:", true);
        const Box caret = boundsOf(*shot(f.get()), isCaret);
        ASSERT_FALSE(caret.empty()) << offset;
        EXPECT_GT(caret.minX, previous) << offset;
        previous = caret.minX;
    }
}

// The field draws from what it made for the document until the document,
// the cursor or its width changes: each kind of change shows on the next
// screenshot of the same field.
TEST_F(BodyDrawing, EachLaterChangeShowsInTheSameField) {
    auto f = field({320, 200});
    setHTML(f.get(), "Text");
    objc::send(f->selectedDOMRange(), "selectNodeContents:", objc::send(f->document(), "body"));
    objc::send(f->selectedDOMRange(), "collapse:", false);
    insert(f.get(), "p.png", "image/png", twoColourPicture({40, 30}, true, false), "80px");
    const Box before = boundsOf(*shot(f.get()), isRed);
    ASSERT_NEAR(before.width(), 40, 2);
    // Nothing changed: the same picture.
    const Box again = boundsOf(*shot(f.get()), isRed);
    EXPECT_EQ(again.minX, before.minX);
    EXPECT_EQ(again.width(), before.width());

    // An attribute of a node already in the body.
    objc::Value picture = objc::send(objc::send(f->document(), "body"), "lastChild");
    objc::send(picture, "setAttribute:value:", "width", "160px");
    Box now = boundsOf(*shot(f.get()), isRed);
    EXPECT_NEAR(now.width(), 80, 2) << "a new width did not show";

    // The data of a text node: the picture moves right with the longer text.
    objc::Value text = objc::send(objc::send(f->document(), "body"), "firstChild");
    objc::send(text, "appendData:", " that grew much longer");
    const Box moved = boundsOf(*shot(f.get()), isRed);
    EXPECT_TRUE(moved.minX > now.minX || moved.minY > now.minY) << "the longer text did not show";

    // A removal: the picture is gone.
    objc::send(objc::send(f->document(), "body"), "removeChild:", picture);
    EXPECT_TRUE(boundsOf(*shot(f.get()), isRed).empty()) << "a removed picture is still drawn";

    // The field's width: the text wraps where it did not.
    objc::send(text, "appendData:", std::string(" and longer still, well past one line of a narrow field"));
    const int wide = boundsOf(*shot(f.get()), isInk).height();
    f->setFrame({{0, 0}, {120, 200}});
    EXPECT_GT(boundsOf(*shot(f.get()), isInk).height(), wide * 2) << "the narrower field did not wrap";
}

TEST_F(BodyDrawing, TheMessageViewerShowsAPictureAndChips) {
    auto viewer = objc::make<host::MessageViewController>();
    viewer->view()->setFrame({{0, 0}, {320, 416}});
    viewer->view()->setBackgroundColor(uikit::UIColor::whiteColor());
    auto ctx = viewer->messageViewingContext();
    auto picture = twoColourPicture({80, 40}, true, false);
    ctx->addAttachment(objc::Value(objc::make<host::MFAttachment>("invoice.pdf", "application/pdf",
                                                                  std::string(125, 'x'), "/m/invoice.pdf", true)));
    ctx->addAttachment(
        objc::Value(objc::make<host::MFAttachment>("scan.png", "image/png", picture->bytes(), "/m/scan.png", true)));
    viewer->viewWillAppear(false);
    auto s = uikit::renderViewTreeToImage(viewer->view());
    ASSERT_TRUE(s);
    const Box icon = boundsOf(*s, isPdfIcon);
    ASSERT_FALSE(icon.empty());
    const Box chip = chipAround(*s, icon.maxX + 3, (icon.minY + icon.maxY) / 2);
    EXPECT_NEAR(chip.height(), host::kChipHeight, 1);
    const Box red = boundsOf(*s, isRed), green = boundsOf(*s, isGreen);
    ASSERT_FALSE(red.empty());
    EXPECT_NEAR(red.width() + green.width(), 120, 2);
    EXPECT_NEAR(red.height(), 60, 2);
    EXPECT_GT(red.minY, chip.maxY);
}

// The chip and the folder list write one file's size alike.
TEST(ChipSizes, ReadAsTheFileBrowserWritesThem) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "1 byte"}, {125, "125 bytes"}, {1000, "1000 bytes"}, {1536, "1.5 KB"}, {67108864, "64.0 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        auto chip = host::AttachmentChipView::create({{0, 0}, {240, host::kChipHeight}}, "report.pdf",
                                                     "application/pdf", bytes);
        std::vector<std::string> labels;
        for (const auto& v : chip->subviews())
            if (auto* label = dynamic_cast<uikit::UILabel*>(v.get())) labels.push_back(label->text());
        auto entry = objc::make<finder::LFFinderEntry>("report.pdf", false);
        objc::send(entry, "fDate:fSize:", objc::Value(), static_cast<long long>(bytes));
        EXPECT_EQ(labels, (std::vector<std::string>{"report.pdf", text})) << bytes;
        EXPECT_EQ(entry->detailText(), text) << bytes;
    }
}

}  // namespace

// Bar items as a person sees them: whole titles, disabled items, the info button.
#include <gtest/gtest.h>

#include <string>

#include "pixel_probe.h"
#include "uikit/bars/ui_bars.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/view_renderer.h"

using namespace uikit;
using objc::Value;

namespace {

// The target and action stay empty because the item is never tapped. One such space between two
// items pushes them to the ends; one on either side of an item centres it.
Ref<UIBarButtonItem> flexible() {
    return UIBarButtonItem::createSystem(UIBarButtonSystemItemFlexibleSpace, Value(), "");
}

// Layout is forced here so that the items' views have their final frames before a test reads them
// to choose which pixels to measure.
Ref<UIToolbar> toolbar(std::vector<Ref<UIBarButtonItem>> items, double width = 320) {
    auto bar = objc::make<UIToolbar>();
    bar->setFrame({{0, 0}, {width, 44}});
    bar->setItemList(std::move(items));
    bar->layoutIfNeeded();
    return bar;
}

// The ink of a title drawn whole, as a bar button draws it, on the bar's colour.
long wholeTitleInk(const std::string& title, const Ref<UIFont>& font, RGBA8 barColour) {
    // The label is 400 wide, more than the 320 of the phone's bars, to leave the title room to be
    // drawn without an ellipsis.
    auto root = UIView::create({{0, 0}, {400, 30}});
    // The background must match the sampled bar colour exactly, because ink is summed over all
    // pixels without a threshold: one step of difference in a channel over 400 by 30 points would
    // add 12000.
    root->setBackgroundColor(
        UIColor::colorWithRedGreenBlueAlpha(barColour.r / 255.0, barColour.g / 255.0, barColour.b / 255.0, 1));
    auto label = UILabel::create({{0, 0}, {400, 30}});
    label->setText(title);
    label->setFont(font);
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(1);
    root->addSubview(label);
    auto img = renderViewTreeToImage(root.get());
    // A failed render counts as 0, which callers that need a real reference must rule out before
    // comparing.
    return img ? pixels::inkIn(*img, {{0, 0}, {400, 30}}, barColour).amount : 0;
}

// The frame is in the coordinates of the view's parent, so it matches the picture when the view
// sits directly in the bar that was rendered.
long inkOf(const UIImage& img, const UIView* view, RGBA8 barColour) {
    return pixels::inkIn(img, view->frame(), barColour).amount;
}

}  // namespace

TEST(BarDrawing, TitlesShowWholeOnAPhone) {
    // The folder list's toolbar and the Inbox's navigation bar.
    auto bookmarks = UIBarButtonItem::createSystem(UIBarButtonSystemItemBookmarks, Value(), "");
    bookmarks->setStyle(UIBarButtonItemStyleBordered);
    auto info = UIBarButtonItem::createCustomView(UIButton::buttonWithType(UIButtonTypeInfoLight));
    // The two flexible spaces share out the room left over, so Bookmarks ends up against the right
    // edge, where a title that is too wide would be cut or run past 320.
    auto tools = toolbar({UIBarButtonItem::createSystem(UIBarButtonSystemItemCancel, Value(), ""), flexible(), info,
                          flexible(), bookmarks});

    auto inbox = objc::make<UINavigationItem>("Inbox");
    auto compose = UIBarButtonItem::createSystem(UIBarButtonSystemItemCompose, Value(), "");
    inbox->setRightBarButtonItem(compose);
    auto nav = UINavigationBar::create({{0, 0}, {320, 44}});
    nav->setItemList({inbox});
    nav->layoutIfNeeded();

    // The table only borrows its pointers; the Ref variables above own the objects and outlive the
    // loop.
    const struct {
        UIView* bar;
        UIBarButtonItem* item;
        std::string title;
    } cases[] = {{tools.get(), bookmarks.get(), "Bookmarks"}, {nav.get(), compose.get(), "Compose"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto img = renderViewTreeToImage(c.bar);
        ASSERT_TRUE(img);
        auto* button = dynamic_cast<UIButton*>(c.item->view());
        ASSERT_TRUE(button);
        EXPECT_LE(button->frame().maxX(), 320);
        // A pixel in the corner, clear of the items, stands for the whole bar's colour in the
        // measurements that follow.
        const RGBA8 barColour = img->pixelAt(1, 1);
        const long shown = inkOf(*img, button, barColour);
        // The reference takes the font from the button's own label; with another face or size the
        // two amounts of ink would differ even for a whole title.
        const long whole = wholeTitleInk(c.title, button->titleLabel()->font(), barColour);
        ASSERT_GT(whole, 0);
        // A cut title ("Bookma…") leaves out letters the ellipsis does not make up for.
        EXPECT_GE(double(shown), 0.97 * double(whole)) << shown << " of " << whole;
        // The amounts may differ by 3 percent either way: for a whole title of 10000, between 9700
        // and 10300. The upper limit catches ink that does not belong to the title.
        EXPECT_LE(double(shown), 1.03 * double(whole)) << shown << " of " << whole;
    }

    // A title set later takes the room it needs.
    compose->setTitle("Write a message");
    // The test does not mark the bar as needing layout, so the new title has to have done that
    // itself for this call to resize the button.
    nav->layoutIfNeeded();
    auto img = renderViewTreeToImage(nav.get());
    ASSERT_TRUE(img);
    auto* button = dynamic_cast<UIButton*>(compose->view());
    ASSERT_TRUE(button);
    EXPECT_LE(button->frame().maxX(), 320);
    const RGBA8 barColour = img->pixelAt(1, 1);
    EXPECT_GE(double(inkOf(*img, button, barColour)),
              0.97 * double(wholeTitleInk("Write a message", button->titleLabel()->font(), barColour)));
}

// The items carry the same title, so the ratio of their ink shows the transparency alone.
TEST(BarDrawing, DisabledItemsShowHalfTransparent) {
    auto on = UIBarButtonItem::createSystem(UIBarButtonSystemItemDone, Value(), "");
    auto off = UIBarButtonItem::createSystem(UIBarButtonSystemItemDone, Value(), "");
    auto bar = toolbar({on, flexible(), off});
    // Disabled once its button shows, as a busy list does.
    off->setEnabled(false);
    auto img = renderViewTreeToImage(bar.get());
    ASSERT_TRUE(img);
    const RGBA8 barColour = img->pixelAt(1, 1);
    const double enabled = double(inkOf(*img, on->view(), barColour));
    const double disabled = double(inkOf(*img, off->view(), barColour));
    ASSERT_GT(enabled, 0);
    // At half alpha each pixel moves half as far from the bar: white text on a channel of 80
    // differs by 87 instead of 175. The wide range leaves room for the way edges are blended.
    EXPECT_GT(disabled / enabled, 0.3);
    EXPECT_LT(disabled / enabled, 0.7);

    off->setEnabled(true);
    img = renderViewTreeToImage(bar.get());
    ASSERT_TRUE(img);
    // Enabling must bring back the full ink, so no fading may be left on the button that was
    // already showing.
    EXPECT_NEAR(double(inkOf(*img, off->view(), barColour)) / enabled, 1.0, 0.03);

    // Made disabled: its button is born looking so.
    auto born = UIBarButtonItem::createSystem(UIBarButtonSystemItemDone, Value(), "");
    born->setEnabled(false);
    auto other = toolbar({on, flexible(), born});
    img = renderViewTreeToImage(other.get());
    ASSERT_TRUE(img);
    // The first bar's figure still serves as the base, since this bar has the same width and the
    // same Done title.
    EXPECT_LT(double(inkOf(*img, born->view(), barColour)) / enabled, 0.7);
}

TEST(BarDrawing, InfoButtonsDrawACircledI) {
    auto light = UIButton::buttonWithType(UIButtonTypeInfoLight);
    auto bar = toolbar({flexible(), UIBarButtonItem::createCustomView(light), flexible()});
    auto dark = UIButton::buttonWithType(UIButtonTypeInfoDark);
    auto page = UIView::create({{0, 0}, {60, 60}});
    page->setBackgroundColor(UIColor::whiteColor());
    // Centred on a page of 60 by 60, the button leaves the corner free for reading the background.
    dark->setCenter({30, 30});
    page->addSubview(dark);
    auto faint = UIButton::buttonWithType(UIButtonTypeInfoDark);
    faint->setEnabled(false);
    auto faintPage = UIView::create({{0, 0}, {60, 60}});
    faintPage->setBackgroundColor(UIColor::whiteColor());
    faint->setCenter({30, 30});
    faintPage->addSubview(faint);

    const struct {
        const char* name;
        UIView* root;
        UIButton* button;
        int minInk;  // how far the glyph's darkest ink stands from the background at least
    } cases[] = {{"light on a bar", bar.get(), light.get(), 100},
                 {"dark on a page", page.get(), dark.get(), 150},
                 {"dark, disabled", faintPage.get(), faint.get(), 60}};
    // One entry per case, in the table's order, because the comparison after the loop picks them
    // by index.
    int strongest[3] = {};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.name);
        auto img = renderViewTreeToImage(c.root);
        ASSERT_TRUE(img);
        const RGBA8 background = img->pixelAt(1, 1);
        const CGRect f = c.button->frame();
        const int x = int(f.midX()), y = int(f.midY());
        auto inked = [&](int px, int py) { return pixels::distance(img->pixelAt(px, py), background) >= c.minInk; };
        // Across the middle: ring, gap, stem, gap, ring.
        bool ringLeft = false, ringRight = false;
        // One inked pixel between 7 and 10 from the centre is enough on each side, so rounding of
        // the centre or of the ring's radius does not matter.
        for (int dx = 7; dx <= 10; ++dx) {
            ringLeft = ringLeft || inked(x - dx, y + 1);
            ringRight = ringRight || inked(x + dx, y + 1);
        }
        EXPECT_TRUE(ringLeft);
        EXPECT_TRUE(ringRight);
        // Four to the side lies between the stem and the ring; ink here would mean a filled disc.
        EXPECT_FALSE(inked(x - 4, y + 1));
        EXPECT_FALSE(inked(x + 4, y + 1));
        EXPECT_TRUE(inked(x, y + 2)) << "the stem";
        EXPECT_TRUE(inked(x, y - 5)) << "the dot";
        EXPECT_FALSE(inked(x, y - 7)) << "a gap between the dot and the ring";
        strongest[k] = pixels::distance(img->pixelAt(x, y + 2), background);
    }
    // Entries 1 and 2 are the same dark glyph on white, enabled and disabled. Multiplying before
    // dividing keeps the fraction in whole numbers: 200 gives 150, so the disabled stem must reach
    // 149 at most.
    EXPECT_LT(strongest[2], strongest[1] * 3 / 4) << "a disabled info button shows fainter";
}

TEST(BarDrawing, TheTitleStaysCentredBesideWiderItemsAndWidensAgain) {
    auto inbox = objc::make<UINavigationItem>("Inbox");
    auto compose = UIBarButtonItem::createSystem(UIBarButtonSystemItemCompose, Value(), "");
    inbox->setRightBarButtonItem(compose);
    auto nav = UINavigationBar::create({{0, 0}, {320, 44}});
    nav->setItemList({inbox});
    nav->layoutIfNeeded();
    auto img = renderViewTreeToImage(nav.get());
    ASSERT_TRUE(img);
    const RGBA8 barColour = img->pixelAt(1, 1);
    // The region stops at the left edge of the Compose button, so that only the title's ink is
    // measured.
    const auto title = pixels::inkIn(*img, {{0, 0}, {compose->view()->frame().minX(), 44}}, barColour);
    ASSERT_GT(title.pixels, 0);
    // The right column is itself inked, hence the added 1: words over columns 140 to 179 give (140
    // + 179 + 1) / 2 = 160.
    EXPECT_NEAR((title.left + title.right + 1) / 2.0, 160, 2) << "the words are centred on the bar";

    // Crowded by a long title's neighbours, then freed of them.
    inbox->setLeftBarButtonItem(UIBarButtonItem::createTitle("Mailboxes", UIBarButtonItemStyleBordered, Value(), ""));
    nav->layoutIfNeeded();
    // With an item on both sides the title's view has to give up part of its normal width.
    EXPECT_LT(nav->titleView()->frame().size.width, UINavigationItem::kTitleLabelWidth);
    inbox->setLeftBarButtonItem(nullptr);
    inbox->setRightBarButtonItem(nullptr);
    nav->layoutIfNeeded();
    // The full width must return once the items are gone, rather than the narrowed one being kept.
    // These are layout values, not pixels, so they are compared exactly.
    EXPECT_EQ(nav->titleView()->frame().size.width, UINavigationItem::kTitleLabelWidth);
    EXPECT_EQ(nav->titleView()->frame().midX(), 160);
}

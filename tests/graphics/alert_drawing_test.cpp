// Alerts and action sheets as a screenshot shows them: over a dimmed
// screen, in their boxes, their texts and buttons where the layout puts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uikit/alerts/ui_alerts.h"
#include "uikit/graphics/view_renderer.h"
#include "uikit/views/ui_window.h"

using namespace uikit;
using objc::Ref;
using objc::Value;

namespace {

// A plain mean of the three channels in whole numbers, alpha ignored: white gives 255, and {0, 0,
// 120} gives 40.
int brightness(RGBA8 p) { return (p.r + p.g + p.b) / 3; }

// A white phone screen with the alerts shown on it taken down afterwards.
class AlertDrawing : public ::testing::Test {
protected:
    // The screen is configured before its bounds are read, because the window takes its size from
    // them. The positions written out in the tests, such as 480 for the bottom edge, rest on this
    // phone size, and the white background gives the dimming something to be measured against.
    void SetUp() override {
        Screen::configure(UIUserInterfaceIdiomPhone);
        window = UIWindow::create(Screen::bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    // Shown alerts and sheets are found through class-wide functions, not through the window, so
    // one that a failed ASSERT left up is still taken down before the next test. Index -1 stands
    // for no button.
    void TearDown() override {
        for (auto& a : UIAlertView::shownAlerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        for (auto& s : UIActionSheet::shownSheets()) s->dismissWithClickedButtonIndexAnimated(-1, false);
    }
    Ref<UIImage> shot() { return renderViewTreeToImage(window.get()); }
    // Points are used directly as pixel indices, which holds for a picture at scale 1; fractions
    // are cut off, so 5.9 reads column 5.
    RGBA8 at(const Ref<UIImage>& img, double x, double y) { return img->pixelAt(int(x), int(y)); }
    // Pixels in the rectangle much brighter than the box behind them: text.
    int inkIn(const Ref<UIImage>& img, CGRect r) {
        // The right and bottom edges are left out, so rectangles that touch share no pixels. The
        // limit of 180 counts light text on a dark box; it would count the whole of a light
        // button.
        int n = 0;
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x)
                if (brightness(img->pixelAt(x, y)) > 180) ++n;
        return n;
    }
    Ref<UIWindow> window;
};

TEST_F(AlertDrawing, AnAlertDimsTheScreenAndShowsItsBoxTitleAndButtonInTheCentre) {
    // The untouched screen is read first, so that the darkening found later must come from the
    // alert.
    auto plain = shot();
    ASSERT_EQ(at(plain, 5, 5), (RGBA8{255, 255, 255, 255}));

    auto alert = UIAlertView::create("HTTP 500", "The server could not answer.", Value(), "Cancel");
    alert->show();
    auto img = shot();
    // The layout is computed again from the same content and bounds, so the probes follow the box
    // wherever it is put instead of relying on fixed coordinates.
    const AlertLayout l = layoutAlert(alert->content(), window->bounds());

    // Dimmed everywhere beside the box, not blacked out.
    for (CGPoint p : {CGPoint{5, 5}, CGPoint{315, 475}, CGPoint{160, l.box.minY() - 4}}) {
        // Both limits matter: white under a half-transparent black would read about 127, while an
        // undimmed screen gives 255 and a blacked-out one 0.
        const int b = brightness(at(img, p.x, p.y));
        EXPECT_LT(b, 200) << p.x << "," << p.y;
        EXPECT_GT(b, 60) << p.x << "," << p.y;
    }
    // The box in the middle of the screen, dark blue inside its border.
    EXPECT_NEAR(l.box.midX(), 160, 1);
    EXPECT_NEAR(l.box.midY(), 240, 1);
    // Six points in from the left edge lies past the border, and this colour is also what the
    // button is compared with below.
    const RGBA8 fill = at(img, l.box.minX() + 6, l.box.midY());
    EXPECT_LT(fill.r, 80);
    EXPECT_GT(fill.b, fill.r + 20);
    // Adding a half before at() cuts the fraction rounds to the nearest column: an edge at 18.6 is
    // read at 19, one at 18 stays at 18.
    EXPECT_GT(brightness(at(img, l.box.minX() + 0.5, l.box.midY())), 150) << "the white border";

    // The title's ink lies in the upper part of the box, the message's below it.
    EXPECT_LT(l.title.maxY(), l.box.midY());
    // The counts are low floors, not exact figures, so the test holds with different fonts.
    EXPECT_GT(inkIn(img, l.title), 40);
    EXPECT_GT(inkIn(img, l.message), 40);
    EXPECT_GT(l.message.minY(), l.title.minY());

    // One button, the cancel one, across the box's bottom, darker than the box.
    ASSERT_EQ(l.buttons.size(), 1u);
    const CGRect cancel = l.buttons[0];
    EXPECT_GT(cancel.minY(), l.message.maxY());
    EXPECT_LT(cancel.maxY(), l.box.maxY());
    // Read near the button's left edge to stay off its title, whose light ink would spoil the
    // comparison.
    EXPECT_LT(brightness(at(img, cancel.minX() + 4, cancel.midY())), brightness(fill));
    EXPECT_GT(inkIn(img, cancel), 30) << "its title";

    // Gone with the alert.
    alert->dismissWithClickedButtonIndexAnimated(0, false);
    // Index 0 is the lone Cancel button. Without animation the next picture can be taken at once.
    EXPECT_EQ(at(shot(), 5, 5), (RGBA8{255, 255, 255, 255}));
}

TEST_F(AlertDrawing, AnActionSheetRestsOnTheBottomWithFullWidthStackedButtons) {
    auto sheet = UIActionSheet::create("Remove this draft?", Value(), "Cancel", "Delete", {"Save Draft"});
    sheet->showInView(window.get());
    auto img = shot();
    // Built from the sheet's own content, as with the alert, so the buttons can be probed by
    // index.
    const AlertLayout l = layoutActionSheet(sheet->content(), window->bounds());

    EXPECT_EQ(l.box.maxY(), 480);
    EXPECT_GT(l.box.minY(), 240);
    EXPECT_EQ(l.box.size.width, 320);
    const int dimmed = brightness(at(img, 160, 20));
    EXPECT_LT(dimmed, 200);
    EXPECT_GT(dimmed, 60);
    // The limit of 60 is what the dimmed screen had to exceed above, so passing here tells the
    // sheet's box from mere dimming.
    EXPECT_LT(brightness(at(img, 3, l.box.minY() + 4)), 60) << "the sheet's dark box";

    ASSERT_EQ(l.buttons.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(l.buttons[i].size.width, 270) << i;
        if (i > 0) {
            EXPECT_GE(l.buttons[i].minY(), l.buttons[i - 1].maxY()) << i;
        }
    }
    EXPECT_GT(l.buttons[0].minY(), l.title.maxY());
    EXPECT_LE(l.buttons[2].maxY(), 480);
    // The colours fix the order of the buttons: 0 is the red Delete, 1 the light Save Draft, 2 the
    // dark Cancel.
    const RGBA8 destructive = at(img, l.buttons[0].minX() + 4, l.buttons[0].midY());
    EXPECT_GT(destructive.r, 150);
    EXPECT_LT(destructive.g, 80);
    EXPECT_LT(destructive.b, 80);
    const RGBA8 other = at(img, l.buttons[1].minX() + 4, l.buttons[1].midY());
    const RGBA8 cancel = at(img, l.buttons[2].minX() + 4, l.buttons[2].midY());
    EXPECT_GT(brightness(other), 180);
    // A clear gap is asked for: if the other button reads 200, Cancel must stay below 140.
    EXPECT_LT(brightness(cancel), brightness(other) - 60);
    EXPECT_GT(inkIn(img, l.title), 20);
}

// No fixture is needed, since the layout is worked out from content and a rectangle alone, with
// nothing shown or drawn.
TEST(AlertLayoutTest, TextWrapsInsideTheBoxAndButtonsPairOrStack) {
    const CGRect phone{{0, 0}, {320, 480}};
    // Forty letters without a space give the wrapping no word break to use inside them.
    const std::string longMessage(40, 'x');
    struct Case {
        const char* name;
        AlertContent content;
        bool sideBySide;
    } cases[] = {
        {"one button", {"HTTP 500", "Try again later.", {"Cancel"}, 0, -1}, false},
        {"two buttons", {"Delete?", "", {"Cancel", "Delete"}, 0, -1}, true},
        {"three buttons", {"Share", "", {"Mail", "Print", "Cancel"}, 2, -1}, false},
        {"a long message",
         {"Error", "one two three four five six seven eight nine ten eleven twelve " + longMessage, {"OK"}, 0, -1},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AlertLayout l = layoutAlert(c.content, phone);
        for (CGRect r : {l.title, l.message}) {
            EXPECT_GE(r.minX(), l.box.minX());
            EXPECT_LE(r.maxX(), l.box.maxX());
        }
        EXPECT_GE(l.box.minY(), 0);
        EXPECT_LE(l.box.maxY(), 480);
        ASSERT_EQ(l.buttons.size(), c.content.buttons.size());
        for (std::size_t i = 0; i < l.buttons.size(); ++i) {
            EXPECT_GE(l.buttons[i].minX(), l.box.minX());
            EXPECT_LE(l.buttons[i].maxX(), l.box.maxX());
            EXPECT_LE(l.buttons[i].maxY(), l.box.maxY());
            EXPECT_GT(l.buttons[i].minY(), l.title.maxY());
            // The first button has no neighbour to compare with. A pair shares one top edge and
            // runs left to right; a stack runs downwards, and touching edges are allowed in both.
            if (i > 0) {
                if (c.sideBySide) {
                    EXPECT_EQ(l.buttons[i].minY(), l.buttons[i - 1].minY());
                    EXPECT_GE(l.buttons[i].minX(), l.buttons[i - 1].maxX());
                } else {
                    EXPECT_GE(l.buttons[i].minY(), l.buttons[i - 1].maxY());
                }
            }
        }
    }
    // The long message takes several lines rather than running out of the box.
    const AlertLayout wrapped = layoutAlert(cases[3].content, phone);
    const AlertLayout oneLine = layoutAlert(cases[0].content, phone);
    EXPECT_GT(wrapped.message.size.height, 2.5 * oneLine.message.size.height);
    EXPECT_GT(wrapped.box.size.height, oneLine.box.size.height);
}

}  // namespace

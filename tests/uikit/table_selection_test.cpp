// A selected or highlighted row as a person sees it: the highlight of its
// selection style over its background view and under its text, the given
// selected background view in its place, nothing for the style none.
#include <gtest/gtest.h>

#include "graphics/pixel_probe.h"
#include "objc/class_builder.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/view_renderer.h"
#include "uikit/tables/ui_table_view.h"

using namespace uikit;

namespace {

enum class State { Plain, Selected, Highlighted };

struct Look {
    RGBA8 ground;  // a spot of the row clear of text
    bool whiteText;
};

const RGBA8 kWhite{255, 255, 255, 255};
const RGBA8 kPaleRed{255, 204, 204, 255};    // the cell's background view
const RGBA8 kPaleGreen{204, 255, 204, 255};  // a given selected background view

// Maps bytes to the range 0 to 1, for instance 204 / 255 = 0.8. The drawn pixel has to come back
// as 204, because the cases compare these colours exactly.
Ref<UIColor> colourOf(RGBA8 p) { return UIColor::colorWithRedGreenBlueAlpha(p.r / 255.0, p.g / 255.0, p.b / 255.0, 1); }

// Builds a cell outside any table. The views and the style are set before the state, and the
// layout comes last, so the cell is ready to be drawn without a window.
Ref<UITableViewCell> cell(long style, State state, bool background, bool selectedBackground) {
    auto c = UITableViewCell::create(UITableViewCellStyleSubtitle, "Row");
    c->textLabel()->setText("Holiday pictures");
    c->detailTextLabel()->setText("12 items");
    if (background) {
        c->setBackgroundView(UIView::create(c->bounds()));
        c->backgroundView()->setBackgroundColor(colourOf(kPaleRed));
    }
    if (selectedBackground) {
        c->setSelectedBackgroundView(UIView::create(c->bounds()));
        c->selectedBackgroundView()->setBackgroundColor(colourOf(kPaleGreen));
    }
    c->setSelectionStyle(style);
    // Plain sets neither flag, so it shows the cell as it was made.
    if (state == State::Selected) c->setSelected(true);
    if (state == State::Highlighted) c->setHighlighted(true);
    c->layoutIfNeeded();
    return c;
}

// A range and not one colour: (20, 120, 230) passes, while white and the pale test colours fail
// because their red is over 40.
bool isBlueHighlight(RGBA8 p) { return p.b >= 200 && p.r <= 40 && p.g >= 80 && p.g <= 160; }
// White is grey as well, but its 255 is over the limit of 230, so an unselected row does not pass
// as highlighted.
bool isLightGrey(RGBA8 p) { return pixels::isGrey(p) && p.r >= 200 && p.r <= 230; }

// Text pixels of the title: dark ink, or white ink on a darker ground.
int darkInk(const UIImage& img) {
    // The area spans x 10 to 160 and y 2 to 24, around the title. A highlight blue has at least 80
    // green and 200 blue, a sum of 280, so the ground is never counted as ink.
    return pixels::count(img, {{10, 2}, {150, 22}}, [](RGBA8 p) { return p.r + p.g + p.b < 200; });
}
int whiteInk(const UIImage& img) {
    // Useful on a blue ground only, where green stays at 160 or less. On a white row the ground
    // itself would be counted.
    return pixels::count(img, {{10, 2}, {150, 22}}, [](RGBA8 p) { return p.r > 225 && p.g > 225 && p.b > 225; });
}

}  // namespace

TEST(TableSelectionDrawing, ASelectedRowShowsItsStylesHighlightOverItsBackground) {
    // Each row pairs a style, a state and the views given with a test for the ground colour and
    // the expected ink. White text goes with the blue highlight alone: grey, none and a given
    // selected view keep the dark title.
    const struct {
        const char* name;
        long style;
        State state;
        bool background, selectedBackground;
        std::function<bool(RGBA8)> ground;
        bool whiteText;
    } cases[] = {
        {"plain", UITableViewCellSelectionStyleBlue, State::Plain, false, false, [](RGBA8 p) { return p == kWhite; },
         false},
        {"blue selected", UITableViewCellSelectionStyleBlue, State::Selected, false, false, isBlueHighlight, true},
        {"blue highlighted", UITableViewCellSelectionStyleBlue, State::Highlighted, false, false, isBlueHighlight,
         true},
        {"blue over a background view", UITableViewCellSelectionStyleBlue, State::Selected, true, false,
         isBlueHighlight, true},
        {"grey selected", UITableViewCellSelectionStyleGray, State::Selected, false, false, isLightGrey, false},
        {"grey highlighted", UITableViewCellSelectionStyleGray, State::Highlighted, true, false, isLightGrey, false},
        {"none selected", UITableViewCellSelectionStyleNone, State::Selected, false, false,
         [](RGBA8 p) { return p == kWhite; }, false},
        {"none keeps the background view", UITableViewCellSelectionStyleNone, State::Selected, true, false,
         [](RGBA8 p) { return p == kPaleRed; }, false},
        {"given view when selected", UITableViewCellSelectionStyleBlue, State::Selected, true, true,
         [](RGBA8 p) { return p == kPaleGreen; }, false},
        {"given view not shown unselected", UITableViewCellSelectionStyleBlue, State::Plain, true, true,
         [](RGBA8 p) { return p == kPaleRed; }, false},
        {"given view not shown for none", UITableViewCellSelectionStyleNone, State::Highlighted, false, true,
         [](RGBA8 p) { return p == kWhite; }, false},
    };
    for (const auto& c : cases) {
        // The checks are shared by all rows, so a failure needs the row's name to be traced.
        SCOPED_TRACE(c.name);
        auto row = cell(c.style, c.state, c.background, c.selectedBackground);
        auto img = renderViewTreeToImage(row.get());
        // The pixels are read through this pointer next, so a failed drawing has to end the test
        // here.
        ASSERT_TRUE(img);
        // Across the row, clear of the text: top left, the middle of the right half, near the foot.
        for (auto [x, y] : {std::pair{3, 1}, std::pair{250, 22}, std::pair{300, 41}})
            EXPECT_TRUE(c.ground(img->pixelAt(x, y)))
                << "at " << x << "," << y << ": " << int(img->pixelAt(x, y).r) << " " << int(img->pixelAt(x, y).g)
                << " " << int(img->pixelAt(x, y).b);
        // The title stays drawn, over the highlight.
        if (c.whiteText) {
            // More than 20 pixels shows that the title is drawn and not hidden beneath the
            // highlight.
            EXPECT_GT(whiteInk(*img), 20);
            // No dark pixel may remain, so the title has changed colour completely.
            EXPECT_EQ(darkInk(*img), 0);
        } else {
            EXPECT_GT(darkInk(*img), 20);
        }
    }
}

TEST(TableSelectionDrawing, TheHighlightGoesWithTheSelectionAndTheTextColoursComeBack) {
    auto row = cell(UITableViewCellSelectionStyleBlue, State::Plain, false, false);
    // A colour of the test's own, set before selecting. If deselecting put back a default instead
    // of the former colour, the check further down would notice.
    row->detailTextLabel()->setTextColor(UIColor::grayColor());
    row->setSelected(true);
    EXPECT_TRUE(isBlueHighlight(renderViewTreeToImage(row.get())->pixelAt(250, 22)));
    row->setSelected(false);
    auto img = renderViewTreeToImage(row.get());
    EXPECT_EQ(img->pixelAt(250, 22), kWhite);
    EXPECT_GT(darkInk(*img), 20);
    // Compares by colour value, so the label may return another object for the same grey.
    EXPECT_TRUE(row->detailTextLabel()->textColor()->isEqualToColor(UIColor::grayColor().get()));
    // A style changed while selected changes the look at once.
    row->setHighlighted(true);
    // The row stays highlighted through both style changes, so each new look comes from the style
    // alone. Grey also brings the dark title back.
    row->setSelectionStyle(UITableViewCellSelectionStyleGray);
    img = renderViewTreeToImage(row.get());
    EXPECT_TRUE(isLightGrey(img->pixelAt(250, 22)));
    EXPECT_GT(darkInk(*img), 20);
    row->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The row is still highlighted here, but the style none draws nothing over the white ground.
    EXPECT_EQ(renderViewTreeToImage(row.get())->pixelAt(250, 22), kWhite);
}

TEST(TableSelectionDrawing, ATablesSelectedRowIsHighlightedUntilDeselected) {
    class Source : public objc::NSObject {
    public:
        long rows(const objc::Value&, long) { return 3; }
        // Makes a new cell for each request and does not use the reuse queue, so no look can be
        // carried over from another row.
        Ref<UITableViewCell> cellFor(UITableView*, NSIndexPath* path) {
            auto c = UITableViewCell::create(UITableViewCellStyleDefault, "Row");
            c->textLabel()->setText("Row " + std::to_string(path->row()));
            return c;
        }
    };
    // Keeps the registration to one time, even if the test is repeated in the same process.
    static const bool registered = [] {
        objc::ClassBuilder<Source>("TableSelectionTestSource", "NSObject")
            .method<&Source::rows>("tableView:numberOfRowsInSection:")
            .method<&Source::cellFor>("tableView:cellForRowAtIndexPath:");
        return true;
    }();
    (void)registered;
    auto source = objc::make<Source>();
    auto table = UITableView::create({{0, 0}, {320, 200}}, UITableViewStylePlain);
    table->setDataSource(objc::Value(source));
    table->reloadData();
    // No window drives this table, so its rows are laid out by hand before one is selected.
    table->layoutIfNeeded();
    // Row 1 of section 0, with a plain row above and below it to compare with.
    auto second = NSIndexPath::create(1, 0);
    table->selectRowAtIndexPathAnimatedScrollPosition(second.get(), false, 0);
    auto img = renderViewTreeToImage(table.get());
    EXPECT_EQ(img->pixelAt(250, 22), kWhite);
    // Rows are 44 points high and are sampled at mid height: row 0 at y = 22, row 1 at 44 + 22 =
    // 66, row 2 at 88 + 22 = 110. At x = 250 the point is clear of the short titles.
    EXPECT_TRUE(isBlueHighlight(img->pixelAt(250, 44 + 22)));
    EXPECT_EQ(img->pixelAt(250, 88 + 22), kWhite);
    table->deselectRowAtIndexPathAnimated(second.get(), false);
    // Drawn again without turning a run loop, so an unanimated deselection has to take effect at
    // once.
    EXPECT_EQ(renderViewTreeToImage(table.get())->pixelAt(250, 44 + 22), kWhite);
}

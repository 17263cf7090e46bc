// Table rows as a person sees them: accessories, separators, section
// headers and a row marked by its background view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objc/class_builder.h"
#include "pixel_probe.h"
#include "uikit/graphics/view_renderer.h"
#include "uikit/tables/ui_table_view.h"

using namespace uikit;
using objc::Value;

namespace {

// What one row should look like. The data source turns it into a cell, and the tests keep it
// beside the expected pixels.
struct RowLook {
    std::string text;
    long accessory = UITableViewCellAccessoryNone;
    Ref<UIColor> mark;  // the background view's colour, if any
};

RowLook row(std::string text, long accessory = UITableViewCellAccessoryNone, Ref<UIColor> mark = nullptr) {
    return {std::move(text), accessory, std::move(mark)};
}

// A data source over sections of rows, answering by message send.
class Rows : public objc::NSObject {
public:
    // May be shorter than sections: a section without an entry here gets an empty title.
    std::vector<std::string> titles;
    std::vector<std::vector<RowLook>> sections;

    long numberOfSections(const Value&) { return long(sections.size()); }
    long numberOfRows(const Value&, long s) { return long(sections[std::size_t(s)].size()); }
    std::string titleFor(const Value&, long s) { return s < long(titles.size()) ? titles[std::size_t(s)] : ""; }
    // Builds a new cell for each request and dequeues none, so no accessory or background can
    // carry over from another row.
    Ref<UITableViewCell> cellFor(UITableView*, NSIndexPath* path) {
        const RowLook& look = sections[std::size_t(path->section())][std::size_t(path->row())];
        auto cell = UITableViewCell::create(UITableViewCellStyleDefault, "Row");
        cell->textLabel()->setText(look.text);
        cell->setAccessoryType(look.accessory);
        // Unmarked rows get no background view at all, which leaves the table's own row background
        // to be tested.
        if (look.mark) {
            cell->setBackgroundView(UIView::create(cell->bounds()));
            cell->backgroundView()->setBackgroundColor(look.mark);
        }
        return cell;
    }
};

Ref<Rows> rows(std::vector<std::vector<RowLook>> sections, std::vector<std::string> titles = {}) {
    // A function-local static is initialised once, so the class is registered on the first call
    // and later tests reuse it. The selectors must match the ones the table sends, since the table
    // reaches these methods by message.
    static const bool registered = [] {
        objc::ClassBuilder<Rows>("GraphicsTestRows", "NSObject")
            .method<&Rows::numberOfSections>("numberOfSectionsInTableView:")
            .method<&Rows::numberOfRows>("tableView:numberOfRowsInSection:")
            .method<&Rows::titleFor>("tableView:titleForHeaderInSection:")
            .method<&Rows::cellFor>("tableView:cellForRowAtIndexPath:");
        return true;
    }();
    (void)registered;
    auto r = objc::make<Rows>();
    r->sections = std::move(sections);
    r->titles = std::move(titles);
    return r;
}

// The source is held by the caller for the whole call, and the table is gone by the time the
// picture is returned. The rows are loaded and laid out before drawing, as no run loop does it
// here. The default height of 300 has room for five plain rows of 44 points, 220 in all.
Ref<UIImage> render(const Ref<Rows>& source, long style, double height = 300) {
    auto table = UITableView::create({{0, 0}, {320, height}}, style);
    table->setDataSource(Value(source));
    table->reloadData();
    table->layoutIfNeeded();
    return renderViewTreeToImage(table.get());
}

const RGBA8 kWhite{255, 255, 255, 255};
// The colour 1, 1, 0.6 used for marked rows, as bytes: 0.6 of 255 is 153.
const RGBA8 kPaleYellow{255, 255, 153, 255};

// Ink is judged against the row's own background, so a marked row's yellow does not count. Shades
// within 60 of the background are ignored.
bool isInk(RGBA8 p, RGBA8 background) { return pixels::distance(p, background) > 60; }

}  // namespace

TEST(TableDrawing, AccessoriesAreDrawnAtTheRowsRightEdgeOverItsBackgroundView) {
    const auto yellow = UIColor::colorWithRedGreenBlueAlpha(1, 1, 0.6, 1);
    const struct {
        RowLook row;
        bool blue, grey;
    } cases[] = {
        {row("Plain"), false, false},
        {row("Folder", UITableViewCellAccessoryDisclosureIndicator), false, true},
        {row("Chosen", UITableViewCellAccessoryCheckmark), true, false},
        {row("Chosen file", UITableViewCellAccessoryCheckmark, yellow), true, false},
        {row("Marked folder", UITableViewCellAccessoryDisclosureIndicator, yellow), false, true},
    };
    std::vector<RowLook> list;
    for (const auto& c : cases) list.push_back(c.row);
    auto img = render(rows({list}), UITableViewStylePlain);
    ASSERT_TRUE(img);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].row.text);
        // Rows are 44 points high and start at y 0: the fourth, k 3, starts at 132, and its strips
        // below cover y 134 to 172 of a row that ends at 176.
        const double top = 44.0 * double(k);
        const RGBA8 background = cases[k].row.mark ? kPaleYellow : kWhite;
        // Clear of the separator at the row's foot.
        const CGRect accessory{{290, top + 2}, {30, 38}}, middle{{150, top + 2}, {130, 38}};
        const int blue = pixels::count(*img, accessory, pixels::isBlue);
        const int grey = pixels::count(*img, accessory,
                                       [&](RGBA8 p) { return isInk(p, background) && pixels::isGrey(p); });
        // Comparing two booleans checks both ways: at least 8 pixels where the glyph is expected,
        // fewer where it is not.
        EXPECT_EQ(blue >= 8, cases[k].blue) << blue << " blue pixels at the right edge";
        EXPECT_EQ(grey >= 8, cases[k].grey) << grey << " grey pixels at the right edge";
        // The counts above let a few stray pixels through and see only blue and grey. A row
        // without an accessory must have no ink of any colour here.
        if (!cases[k].blue && !cases[k].grey) {
            EXPECT_EQ(pixels::count(*img, accessory, [&](RGBA8 p) { return isInk(p, background); }), 0);
        }
        EXPECT_EQ(pixels::count(*img, middle, [&](RGBA8 p) { return isInk(p, background); }), 0)
            << "the glyph stays at the edge";
        if (cases[k].row.mark) {
            // The mark shows across the row, under its text and glyph.
            EXPECT_EQ(img->pixelAt(5, int(top) + 3), kPaleYellow);
            // Halfway down the row and right of its text, so the mark is seen to reach well beyond
            // the label's words.
            EXPECT_EQ(img->pixelAt(250, int(top) + 22), kPaleYellow);
        }
    }
}

TEST(TableDrawing, RowsOfAPlainTableAreSeparatedByALightGreyLine) {
    auto plain = render(rows({{row("One"), row("Two"), row("Three")}}), UITableViewStylePlain);
    ASSERT_TRUE(plain);
    // Rows meet at these heights, and the line is the last pixel row of the upper one: y 43 and y
    // 87, with white on both sides.
    for (int boundary : {44, 88}) {
        // Near both edges and in the middle, so a line that is inset at either end fails.
        for (int x : {2, 160, 317}) {
            SCOPED_TRACE("x " + std::to_string(x) + " above y " + std::to_string(boundary));
            const RGBA8 line = plain->pixelAt(x, boundary - 1);
            EXPECT_TRUE(pixels::isGrey(line));
            EXPECT_GE(line.r, 190);
            EXPECT_LE(line.r, 240);
            EXPECT_EQ(plain->pixelAt(x, boundary - 2), kWhite) << "one pixel high";
            EXPECT_EQ(plain->pixelAt(x, boundary), kWhite);
        }
    }
    // The third row ends at 132, so y 131 is where its line would be.
    EXPECT_EQ(plain->pixelAt(160, 131), kWhite) << "no line under the last row";

    // A marked row keeps its line.
    auto marked = render(
        rows({{row("One", UITableViewCellAccessoryNone, UIColor::colorWithRedGreenBlueAlpha(1, 1, 0.6, 1)),
               row("Two")}}),
        UITableViewStylePlain);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->pixelAt(160, 42), kPaleYellow);
    // The background view fills the cell, so this fails if it covers the separator.
    EXPECT_TRUE(pixels::isGrey(marked->pixelAt(160, 43)));

    // Grouped rows have no such line: rows start under the 10-point gap.
    auto grouped = render(rows({{row("One"), row("Two")}}), UITableViewStyleGrouped);
    ASSERT_TRUE(grouped);
    // The gap of 10 and a row of 44 end at 54, so y 53 is where a plain table would have its line.
    EXPECT_EQ(grouped->pixelAt(160, 53), kWhite);
}

TEST(TableDrawing, GroupedSectionHeadersAreSmallerThanTheRowsAndGrey) {
    // The same letters as header and as row, so that only the type differs.
    auto img = render(rows({{row("Hxg")}}, {"Hxg"}), UITableViewStyleGrouped);
    ASSERT_TRUE(img);
    // Taken near the top right corner, away from the title, as the colour that header ink is
    // measured against.
    const RGBA8 groupBackground = img->pixelAt(300, 2);
    // A titled grouped header takes 46 points above its rows.
    const auto header = pixels::inkIn(*img, {{0, 0}, {320, 46}}, groupBackground);
    // The row spans y 46 to 90; the strip runs from 47 to 89 to stay off its edges. From here on,
    // row is this measurement and hides the helper function of the same name.
    const auto row = pixels::inkIn(*img, {{0, 47}, {280, 42}}, kWhite);
    ASSERT_GT(header.pixels, 0);
    ASSERT_GT(row.pixels, 0);
    EXPECT_LE(header.height() + 2, row.height()) << "header " << header.height() << " rows " << row.height();
    // Smaller and lighter letters both lower the amount of ink, so the same word must come out
    // below three quarters of the row's.
    EXPECT_LT(header.amount, row.amount * 3 / 4);
    EXPECT_LT(row.darkest.r, 40) << "rows are black";
    EXPECT_TRUE(pixels::isGrey(header.darkest));
    EXPECT_GE(header.darkest.r, 70) << "the header is grey, not black";
    // The upper limit keeps the title readable: with the lower one, its darkest pixel must lie
    // between 70 and 160.
    EXPECT_LE(header.darkest.r, 160);
}

// A file row of a folder list mid-download as a person sees it: the bar in
// place of the detail line, its track filled in the tint from the left for
// the share that has come.
#include <gtest/gtest.h>

#include "cloud/cloud_classes.h"
#include "cloud/cloud_table_cell.h"
#include "graphics/pixel_probe.h"
#include "uikit/graphics/view_renderer.h"

namespace {

using uikit::CGRect;
using uikit::RGBA8;

bool isTint(RGBA8 p) { return pixels::isBlue(p); }
// The track's unfilled part: a light grey, clearly not the white row.
bool isTrack(RGBA8 p) { return pixels::isGrey(p) && p.r >= 190 && p.r <= 235; }

TEST(ProgressBarPixels, TheTintCoversTheShareOfTheTrackThatHasCome) {
    static const bool registered = [] {
        bl::registerCloudClasses();
        return true;
    }();
    (void)registered;
    for (double fraction : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
        SCOPED_TRACE(fraction);
        auto cell = bl::BLCloudTableCell::create("Cloud");
        cell->setFrame({{0, 0}, {320, 44}});
        cell->textLabel()->setText("large.bin");
        cell->detailTextLabel()->setText("2013-05-14 09:30  64.0 MB");
        cell->setProgress(static_cast<float>(fraction));
        cell->layoutIfNeeded();
        auto img = uikit::renderViewTreeToImage(cell.get());
        ASSERT_TRUE(img);

        // The bar's frame in the row, and the middle pixel line through it.
        const CGRect bar = cell->progressView()->convertRectToView(cell->progressView()->bounds(), cell.get());
        ASSERT_GT(bar.size.width, 100);
        const CGRect line{{0, bar.midY()}, {320, 1}};
        int tint = 0, track = 0, left = -1, right = -1;
        pixels::forEachPixel(*img, line, [&](int x, int, RGBA8 p) {
            if (isTint(p)) {
                ++tint;
                if (left < 0) left = x;
                right = x;
            }
            if (isTrack(p)) ++track;
        });
        // Tint and track together are the bar; the tint is the share that has come, from its left end.
        EXPECT_NEAR(tint + track, bar.size.width, 2);
        EXPECT_NEAR(tint, fraction * bar.size.width, 2) << tint << " of " << bar.size.width;
        if (tint > 0) {
            EXPECT_NEAR(left, bar.minX(), 1);
            EXPECT_EQ(right - left + 1, tint) << "one unbroken run";
        }
        // The detail line gives way to the bar.
        EXPECT_TRUE(cell->detailTextLabel()->isHidden());
    }
}

}  // namespace

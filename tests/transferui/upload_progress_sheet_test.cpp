// The progress sheet over real uploads to the emulator: what it shows of a
// sequence, and its Cancel.
#include "cloud/upload_progress_sheet.h"
#include "link_fixture.h"

namespace linktest {
namespace {

class UploadProgressSheet : public LinkTest {};

TEST_P(UploadProgressSheet, ShowsEachUploadOfASequenceAndCancelStopsTheOneShown) {
    // Slow enough that the movie, at about 14 seconds, can be seen partly sent and then cancelled.
    emu_->setUploadThrottle(4 << 20);
    fs::create_directories(tree() / "Sheet");
    // Dropbox addresses a folder by its path.
    bl::BLUploadTarget target = accountTarget();
    target.folder = "/Sheet";

    auto first = bl::BLCloudUpload::start(target, kSmall, "notes.txt");
    ASSERT_TRUE(first) << first.error().message();
    int cancelled = 0;
    // The sheet reports a cancel through this callback, and the counter shows that one tap calls
    // it exactly once.
    auto sheet = bl::BLUploadProgressSheet::create([&cancelled] { ++cancelled; });
    sheet->follow(*first, "1 of 2");
    EXPECT_TRUE(sheet->isShown());
    EXPECT_EQ(sheet->title(), "notes.txt");
    // A search from the end limited to position 0 succeeds only when the message begins with the
    // note.
    EXPECT_EQ(sheet->message().rfind("1 of 2\n", 0), 0u) << sheet->message();
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return (*first)->hasEnded(); }, 60));
    EXPECT_DOUBLE_EQ(sheet->progress(), 1.0);

    auto second = bl::BLCloudUpload::start(target, kMovie, "Holiday.mov");
    ASSERT_TRUE(second) << second.error().message();
    // Following a second upload reuses the sheet: title, note and progress now come from the
    // movie, and no second alert appears.
    sheet->follow(*second, "2 of 2");
    EXPECT_EQ(uikit::UIAlertView::shownAlerts().size(), 1u) << "one sheet for the sequence";
    EXPECT_EQ(sheet->title(), "Holiday.mov");
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return sheet->progress() > 0; }, 60));
    EXPECT_LT(sheet->progress(), 1.0);
    // The expected text is built from the upload's own count, so the sheet must show the current
    // figure and not an earlier one.
    EXPECT_NE(sheet->message().find(
                  bl::BLUploadProgressSheet::bytesText((*second)->sentLength(), brimlet::kSampleMovieBytes)),
              std::string::npos)
        << sheet->message();

    auto alerts = uikit::UIAlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    alerts[0]->tapButtonAtIndex(alerts[0]->cancelButtonIndex());
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(sheet->isShown());
    // The sheet closes at the tap, but the upload may end later, so the run loop is turned before
    // its state is read.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return (*second)->hasEnded(); }, 60));
    EXPECT_TRUE((*second)->wasCancelled());
    EXPECT_TRUE((*first)->didSucceed()) << "the one done before stays done";
}

TEST(UploadProgressSheetText, BytesAsTheFileBrowserWritesThem) {
    EXPECT_EQ(bl::BLUploadProgressSheet::bytesText(0, 60'000'000), "0 bytes of 57.2 MB");
    // A count beyond the total is held to the total: 70,000,000 of 60,000,000 reads as 57.2 MB,
    // which is 60,000,000 divided by 1,048,576.
    EXPECT_EQ(bl::BLUploadProgressSheet::bytesText(70'000'000, 60'000'000), "57.2 MB of 57.2 MB");
}

INSTANTIATE_TEST_SUITE_P(Dropbox, UploadProgressSheet, ::testing::Values(long{bl::kDropbox}));

}  // namespace
}  // namespace linktest

// Rows of a folder list: what a file row shows while it downloads, taps
// that download, cancel, select and deselect, refused and failed
// downloads, a later list of the same folder, the cell itself; and the
// whole browser from sign-in to the paths that Done hands on.
#include "rows_fixture.h"

#include <algorithm>

#include "action_receiver.h"
#include "browser_fixture.h"
#include "cloud/cache_name.h"
#include "cloud/web_controller.h"
#include "foundation/fd_io.h"
#include "automation/automation.h"

namespace rowstest {
namespace {

TEST_F(RowsTest, TappingARemoteFileShowsItsProgressThenSelectsIt) {
    // Slowed so that the download is still running while the row, the bar and the printed screen
    // are looked at.
    emu_->setThrottle(4 * 1024 * 1024);
    auto list = openList(0, signedIn(0), "/Rows");
    ASSERT_GE(rowOf(*list, "big.bin"), 0);
    const std::string path = cachePathOf(*list, "big.bin");
    tapRow(*list, "big.bin");
    // This one cell is kept to the end: the row has to change in place from detail line to bar and
    // back, not by being replaced.
    BLCloudTableCell* cell = cellOf(*list, "big.bin");
    ASSERT_NE(cell, nullptr);
    // At once, before any byte: the bar at 0 in place of the detail line.
    ASSERT_TRUE(cell->showsProgress());
    // Nothing has run the loop since the tap, so the bar can't be waiting for the first block to
    // appear.
    EXPECT_EQ(cell->progressView()->progress(), 0.0);
    EXPECT_TRUE(cell->detailTextLabel()->isHidden());
    EXPECT_NE(cell->treeLabel().find("progress 0.00"), std::string::npos) << cell->treeLabel();
    ASSERT_EQ(bl::runningDownloads().size(), 1u);
    BLCloudDownload* download = bl::runningDownloads()[0].get();
    EXPECT_EQ(download->downloadPath(), path);
    EXPECT_EQ(download->fullPath(), "/Rows");
    EXPECT_EQ(download->fileName(), "big.bin");

    // Each block moves the bar to the download's fraction.
    ASSERT_TRUE(untilSomeBytes(*list, "big.bin"));
    // The download's byte count and the bar are waited for separately, as bytes may be counted
    // before the row has been told of them.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return cell->progressView()->progress() > 0; }, 30));
    // The fraction is a float and the bar gives a double, hence the cast. The loop doesn't run
    // between the two reads, so both speak of the same block.
    EXPECT_FLOAT_EQ(static_cast<float>(cell->progressView()->progress()), download->progressFraction());
    EXPECT_LT(cell->progressView()->progress(), 1.0);
    // The screen as printed shows the row mid-download.
    const std::string screen = automation::screenTree();
    const std::size_t row = screen.find("UITableViewCell \"big.bin\"");
    ASSERT_NE(row, std::string::npos) << screen;
    // Only the row's own line is searched, from its label to the line end, so that a progress
    // printed for another view can't satisfy the check. The leading "0." also says that the
    // download isn't complete.
    EXPECT_NE(screen.substr(row, screen.find('\n', row) - row).find(" progress 0."), std::string::npos) << screen;
    EXPECT_TRUE(isRight(*list, list->refreshItem()));

    // Runs the rest of the download. At its end the detail line must be back, the row selected and
    // Done in the bar, without a second tap.
    settle();
    EXPECT_TRUE(bl::runningDownloads().empty());
    EXPECT_FALSE(cell->showsProgress());
    EXPECT_FALSE(cell->detailTextLabel()->isHidden());
    EXPECT_TRUE(highlighted(cell));
    EXPECT_EQ(list->selectedNames(), (std::set<std::string>{"big.bin"}));
    EXPECT_TRUE(isRight(*list, list->doneItem()));
    // The pattern is computed from a fixed start value, so it can be made again here. Its bytes
    // differ from block to block, so a block lost, repeated or out of place shows up, which a file
    // of one repeated byte would hide.
    EXPECT_EQ(readFile(real(path)), patternBytes(kBigSize));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(RowsTest, TappingADownloadingRowCancelsItWithoutAlertOrFile) {
    // Slow enough that the second tap finds the download still running; on a finished one it would
    // deselect the row instead.
    emu_->setThrottle(1024 * 1024);
    auto list = openList(0, signedIn(0), "/Rows");
    const std::string path = cachePathOf(*list, "big.bin");
    tapRow(*list, "big.bin");
    ASSERT_TRUE(untilSomeBytes(*list, "big.bin"));
    const std::string partial = BLCloudDownload::partialPathFor(path);
    // Seen to exist before the cancel, so that its absence afterwards means it was removed and not
    // that it was never written.
    EXPECT_TRUE(exists(partial));
    tapRow(*list, "big.bin");
    // Checked before the loop runs again: the cancel takes the download off the running ones
    // within the tap itself.
    EXPECT_TRUE(bl::runningDownloads().empty());
    settle();
    EXPECT_FALSE(cellOf(*list, "big.bin")->showsProgress());
    EXPECT_FALSE(highlighted(cellOf(*list, "big.bin")));
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(partial));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(RowsTest, ACachedFileIsSelectedAtOnceAndASecondTapKeepsItsFile) {
    auto list = openList(0, signedIn(0), "/Rows");
    const std::string path = cachePathOf(*list, "small.txt");
    // The text differs from the server's "small\n". If either tap fetched the file again, the
    // bytes read at the end would give it away.
    putFile(path, "cached");
    // Forgets the listing's requests, so the empty log at the end covers exactly the two taps.
    emu_->clearRequests();
    tapRow(*list, "small.txt");
    EXPECT_EQ(list->selectedNames(), (std::set<std::string>{"small.txt"}));
    EXPECT_TRUE(highlighted(cellOf(*list, "small.txt")));
    EXPECT_TRUE(isRight(*list, list->doneItem()));
    EXPECT_TRUE(bl::runningDownloads().empty());

    tapRow(*list, "small.txt");
    settle();
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_FALSE(highlighted(cellOf(*list, "small.txt")));
    EXPECT_TRUE(isRight(*list, list->refreshItem()));
    EXPECT_EQ(readFile(real(path)), "cached");
    EXPECT_TRUE(emu_->requests().empty());
}

TEST_F(RowsTest, ATapWhileTheListIsBusyDoesNothing) {
    auto list = openList(0, signedIn(0), "/Rows");
    list->refresh();  // a listing on its way
    // Without this the test could pass for the wrong reason: the tap has to fall while the listing
    // is on its way.
    ASSERT_TRUE(list->isBusy());
    tapRow(*list, "small.txt");
    EXPECT_TRUE(bl::runningDownloads().empty());
    EXPECT_TRUE(list->selectedNames().empty());
    settle();
}

TEST_F(RowsTest, ASecondListOfTheFolderShowsTheRunningDownloadAndSelectsIt) {
    emu_->setThrottle(1024 * 1024);
    // One account serves both visits to the folder, and with it one cache folder, which is how the
    // second list can find the first one's download.
    auto account = signedIn(0);
    auto root = openList(0, account, "/");
    tapRow(*root, "Rows");
    settle();
    Ref<BLCloudListController> first(dynamic_cast<BLCloudListController*>(cloud->topViewController()));
    ASSERT_TRUE(first && first != root);
    tapRow(*first, "big.bin");
    ASSERT_TRUE(untilSomeBytes(*first, "big.bin"));

    // Back, and into the folder again: a new list of the same folder.
    cloud->popViewControllerAnimated(false);
    // The test lets go of its own reference as well, so it doesn't keep the first list alive. The
    // download has to go on without help from the list that began it.
    first.reset();
    tapRow(*root, "Rows");
    // settle() would wait for the download to end as well. This waits just until the new list has
    // its rows, so that the download is still under way when the row is looked at.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            auto* top = dynamic_cast<BLCloudListController*>(cloud->topViewController());
            return top && top != root.get() && !top->isBusy();
        },
        30));
    Ref<BLCloudListController> second(dynamic_cast<BLCloudListController*>(cloud->topViewController()));
    // Still one: opening the folder again neither starts the file a second time nor stops the
    // first download.
    ASSERT_EQ(bl::runningDownloads().size(), 1u);
    BLCloudTableCell* cell = cellOf(*second, "big.bin");
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->showsProgress());

    settle();
    // The second list never had a tap on this row. It must take over the end of the download and
    // select the file as if it had begun it.
    EXPECT_FALSE(cell->showsProgress());
    EXPECT_TRUE(highlighted(cell));
    EXPECT_EQ(second->selectedNames(), (std::set<std::string>{"big.bin"}));
    EXPECT_TRUE(isRight(*second, second->doneItem()));
    EXPECT_EQ(readFile(real(cachePathOf(*second, "big.bin"))), patternBytes(kBigSize));
}

TEST_F(RowsTest, ADownloadOfTheSameFolderOfAnotherAccountIsNotFollowed) {
    emu_->setThrottle(1024 * 1024);
    auto list = openList(0, signedIn(0), "/Rows");
    // Another account's list of the same folder path, off screen.
    auto other = BLCloudListController::create(0, signedIn(0), "/Rows");
    auto otherCloud = objc::make<StandInCloudController>();
    // Service, folder path and file name are the same for both lists; the cache root is what
    // differs. A list that matched finished downloads by folder and name alone would select the
    // row here too.
    otherCloud->cacheRoot_ = "/var/mobile/Library/Caches/com.quorvane.brimlet/0_other";
    otherCloud->initWithRootViewController(other);
    other->view();
    settle();
    // The other list must have the row, or its empty selection would prove nothing.
    ASSERT_GE(rowOf(*other, "small.txt"), 0);
    tapRow(*list, "small.txt");
    settle();
    EXPECT_EQ(list->selectedNames(), (std::set<std::string>{"small.txt"}));
    EXPECT_TRUE(other->selectedNames().empty());
    EXPECT_FALSE(highlighted(cellOf(*other, "small.txt")));
}

TEST_F(RowsTest, RefusedDownloadsLeaveNoFileAndNoAlert) {
    struct Case {
        const char* what;
        cloudemu::Fault fault;
        std::size_t refreshes;
        std::size_t listings;  // after the tap
    };
    const Case cases[] = {
        {"not found", cloudemu::Fault::NotFound, 0, 0},
        // A refused token: one refresh, the folder listed again, the file
        // not fetched again by itself.
        {"unauthorized", cloudemu::Fault::Unauthorized, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto account = signedIn(1);
        auto list = openList(1, account, "/Rows");
        const std::string path = cachePathOf(*list, "small.txt");
        // The fault strikes once. A second fetch of the file would succeed, so a list that tried
        // again by itself would be found out by the file in the cache and by the count of content
        // requests.
        emu_->injectFault("/2.0/files/*", c.fault, 1);
        // Signing in and opening the folder made requests of their own; the counts below are for
        // the tap alone.
        emu_->clearRequests();
        tapRow(*list, "small.txt");
        settle();
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(exists(BLCloudDownload::partialPathFor(path)));
        EXPECT_TRUE(alerts().empty()) << alertTitles();
        EXPECT_FALSE(cellOf(*list, "small.txt")->showsProgress());
        EXPECT_TRUE(list->selectedNames().empty());
        EXPECT_TRUE(bl::runningDownloads().empty());
        // For "not found" no token is renewed and nothing is listed. For "unauthorized" both
        // happen once: the token is renewed and the folder listed with it.
        EXPECT_EQ(refreshRequests(), c.refreshes);
        EXPECT_EQ(requestsWhere([](const cloudemu::RequestRecord& r) {
                      return r.path.find("/items") != std::string::npos;
                  }).size(),
                  c.listings);
        // The refused fetch is the only one in both cases. After a renewed token the user has to
        // tap again.
        EXPECT_EQ(contentRequests(), 1u);
        EXPECT_FALSE(list->isBusy());
        // Faults and their counts belong to the emulator, which both cases share, so nothing may
        // be left over for the next.
        emu_->clearFaults();
    }
}

TEST_F(RowsTest, ARefusedTokenThatCannotBeRenewedIsReported) {
    auto account = signedIn(1);
    auto list = openList(1, account, "/Rows");
    // Taken out after the folder has been listed, and from the same dictionary the list holds, so
    // the list meets the refused download with nothing to renew the token with.
    account->removeObjectForKey("rtoken");
    emu_->injectFault("/2.0/files/*", cloudemu::Fault::Unauthorized, 1);
    emu_->clearRequests();
    tapRow(*list, "small.txt");
    settle();
    // With renewal ruled out the status itself is shown. Compare the refused token above, which is
    // renewed without troubling the user.
    EXPECT_EQ(alertTitles(), "HTTP 401");
    EXPECT_EQ(refreshRequests(), 0u);
    EXPECT_FALSE(exists(cachePathOf(*list, "small.txt")));
    EXPECT_FALSE(cellOf(*list, "small.txt")->showsProgress());
    EXPECT_FALSE(list->isBusy());
}

TEST_F(RowsTest, DoneHandsOnTheCacheFilesOfTheSelectedRows) {
    auto list = openList(0, signedIn(0), "/Rows");
    tapRow(*list, "small.txt");
    tapRow(*list, "%odd.txt");
    settle();
    // The percent sign sorts before letters, so "%odd.txt" comes first here and in the expected
    // paths.
    ASSERT_EQ(list->selectedNames(), (std::set<std::string>{"%odd.txt", "small.txt"}));
    list->doneItem()->sendAction();
    ASSERT_EQ(cloud->picked.size(), 1u);
    EXPECT_TRUE(cloud->pickedBy[0]);
    const std::string folder = std::string(listtest::kCacheRoot) + "/%Rows/";
    const std::vector<std::string> expected = {folder + bl::cacheFileName("%odd.txt"), folder + "small.txt"};
    // Guards the test itself: this name has to be one that the cache changes. Otherwise the path
    // would be right even if Done joined the folder and the shown name.
    EXPECT_NE(expected[0], folder + "%odd.txt");
    // Compared without sorting, so the paths must also come in the order of the names.
    EXPECT_EQ(cloud->picked[0], expected);
    EXPECT_EQ(readFile(real(expected[0])), "odd\n");
    EXPECT_EQ(readFile(real(expected[1])), "small\n");
}

TEST_F(RowsTest, AConnectionLostForGoodShowsTheErrorAndHidesTheProgress) {
    auto list = openList(0, signedIn(0), "/Rows");
    // One fault for each try the download is allowed, so the last try fails as well. With one
    // fewer, that try would get through and the file would be selected.
    emu_->injectFault("/1/files/dropbox/Rows/big.bin", cloudemu::Fault::DropMidway, BLCloudDownload::kMaxTries);
    tapRow(*list, "big.bin");
    settle();
    // The tries in between must pass in silence: one alert for the whole download, not one for
    // each lost connection.
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_TRUE(bl::runningDownloads().empty());
    EXPECT_FALSE(cellOf(*list, "big.bin")->showsProgress());
    EXPECT_FALSE(cellOf(*list, "big.bin")->detailTextLabel()->isHidden());
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_FALSE(exists(cachePathOf(*list, "big.bin")));
}

TEST_F(RowsTest, BoxDownloadsAreCheckedAgainstTheListedSha1) {
    auto list = openList(1, signedIn(1), "/Rows");
    const std::string path = cachePathOf(*list, "small.txt");
    // The file changes on the server after it was listed: its bytes no
    // longer match the listed digest.
    listtest::writeFile(treeRoot_ + "/Rows/small.txt", "changed!\n");
    tapRow(*list, "small.txt");
    settle();
    // The tree is made once for the whole suite, so the file goes back to its old text for the
    // tests that follow.
    listtest::writeFile(treeRoot_ + "/Rows/small.txt", "small\n");
    // The bytes arrived in full, yet a file that fails the check must not stay in the cache, where
    // the next tap would select it.
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_FALSE(cellOf(*list, "small.txt")->showsProgress());
}

TEST_F(RowsTest, ContentRequestsOfEveryService) {
    for (int service = 0; service < bl::kServiceCount; ++service) {
        SCOPED_TRACE(bl::service[service].name);
        auto account = signedIn(service);
        auto list = openList(service, account, "/Rows");
        long row = rowOf(*list, "small.txt");
        ASSERT_GE(row, 0);
        auto request = list->createContentRequest(Value(list->folderContents()[row]));
        // A null request must stop the test here, as the lines below use it directly.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->HTTPMethod(), "GET");
        EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Bearer " + account->objectForKey("token").str());
        const std::string id = list->identifierForFilename(Value("small.txt")).value_or("");
        const std::string host = emu_->baseURL();
        // Indexed by the service number, so the order counts: Dropbox, Box, Google Drive,
        // SkyDrive. Dropbox addresses a file by its path; the other three by the id that the
        // listing gave.
        const std::string expected[] = {
            host + "/1/files/dropbox/Rows/small.txt", host + "/2.0/files/" + id + "/content",
            host + "/drive/v2/files/" + id + "?alt=media&source=downloadUrl", host + "/v5.0/" + id + "/content"};
        EXPECT_EQ(request->urlString(), expected[service]);
        // Through the runtime as well; a folder has no content.
        EXPECT_TRUE(
            objc::send(list, "createContentRequest:", list->folderContents()[row]).as<foundation::NSURLRequest>());
        // The folder is in the same listing as the file, so the refusal comes from its being a
        // folder and not from an unknown entry.
        EXPECT_FALSE(list->createContentRequest(Value(list->folderContents()[rowOf(*list, "Sub")])));
        // Each service's download lands under the file's name.
        tapRow(*list, "small.txt");
        settle();
        EXPECT_EQ(readFile(real(cachePathOf(*list, "small.txt"))), "small\n");
        EXPECT_TRUE(alerts().empty()) << alertTitles();
    }
}

TEST_F(RowsTest, AGoogleDocumentCannotBeDownloadedOrPreviewed) {
    auto list = openList(2, signedIn(2), "/Rows");
    // As Drive lists a document of its own: no download address.
    auto listing = NSArray::create();
    // A listing record holds name, date, size and revision, with the download address fifth. Three
    // values make a folder, as in the reused cell test below; these four make a file that has no
    // address.
    auto doc = NSArray::create();
    doc->addObject(Value("Plan"));
    doc->addObject(Value(foundation::NSDate::create(0)));
    doc->addObject(Value(0L));
    doc->addObject(Value("\"etag\""));
    listing->addObject(Value(doc));
    // Called with no old listing, then the table is reloaded: the list shows the made-up record
    // without the emulator knowing of it.
    objc::send(list, "updateContentsFrom:to:", Value(), listing);
    list->tableView()->reloadData();
    ASSERT_EQ(rowNames(*list), std::vector<std::string>{"Plan"});
    emu_->clearRequests();

    tapRow(*list, "Plan");
    // The alert is there straight after the tap. The refusal comes from the record alone, with no
    // request sent to find out.
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_NE(alerts()[0]->message().find("Google document"), std::string::npos);
    EXPECT_TRUE(bl::runningDownloads().empty());
    EXPECT_FALSE(cellOf(*list, "Plan")->showsProgress());
    // The first alert has to go, so that the single alert counted after the long press must be a
    // new one.
    alerts()[0]->dismissWithClickedButtonIndexAnimated(-1, false);

    auto* press = cellOf(*list, "Plan")->gestureRecognizers().at(0).get();
    // Setting the state to began stands for the finger held down; the recogniser then calls its
    // target as a real press would.
    press->setState(uikit::UIGestureRecognizerStateBegan);
    EXPECT_EQ(alerts().size(), 1u);
    // The list is still on top, so no preview page was opened behind the alert.
    EXPECT_EQ(cloud->topViewController(), list.get());
    settle();
    EXPECT_TRUE(emu_->requests().empty());
}

TEST_F(RowsTest, AFolderRowInAReusedCellShowsNeitherHighlightNorProgress) {
    emu_->setThrottle(1024 * 1024);
    auto list = openList(0, signedIn(0), "/Rows");
    // Cached, so the tap selects and highlights it at once. The next tap starts a slowed download,
    // which leaves one cell highlighted and another showing the bar, the two states that must not
    // carry over.
    putFile(cachePathOf(*list, "small.txt"));
    tapRow(*list, "small.txt");
    tapRow(*list, "big.bin");
    ASSERT_TRUE(highlighted(cellOf(*list, "small.txt")));
    ASSERT_TRUE(cellOf(*list, "big.bin")->showsProgress());
    // The same rows, every one a folder now: each reuses a file row's cell.
    auto listing = NSArray::create();
    // Four folders for the four rows of the test folder: big.bin, small.txt, %odd.txt and Sub.
    // With equal numbers, the cells that held the highlight and the bar are used again.
    for (const char* name : {"A", "B", "C", "D"}) {
        auto folder = NSArray::create();
        folder->addObject(Value(name));
        folder->addObject(Value(foundation::NSDate::create(0)));
        folder->addObject(Value(0L));
        listing->addObject(Value(folder));
    }
    objc::send(list, "updateContentsFrom:to:", Value(), listing);
    list->tableView()->reloadData();
    auto rows = list->tableView()->visibleRows();
    ASSERT_EQ(rows.size(), 4u);
    for (auto& [path, cell] : rows) {
        auto* row = dynamic_cast<BLCloudTableCell*>(cell.get());
        ASSERT_NE(row, nullptr);
        // The download of big.bin is still running at this point. A folder row must stay clear of
        // the bar even so.
        EXPECT_FALSE(row->showsProgress()) << path->row();
        EXPECT_FALSE(highlighted(row)) << path->row();
        EXPECT_FALSE(row->detailTextLabel()->isHidden()) << path->row();
    }
}

TEST_F(RowsTest, EachNewCellGetsOneLongPressForPreview) {
    auto list = openList(0, signedIn(0), "/Rows");
    for (auto& [path, cell] : list->tableView()->visibleRows()) {
        ASSERT_NE(dynamic_cast<BLCloudTableCell*>(cell.get()), nullptr);
        EXPECT_EQ(cell->reuseIdentifier(), "Cell");
        // The recogniser belongs to the making of a cell, not to the filling of a row. If it were
        // added on each fill, a reused cell would gather more of them and one press would ask for
        // several previews.
        ASSERT_EQ(cell->gestureRecognizers().size(), 1u);
        EXPECT_TRUE(cell->gestureRecognizers()[0]->isLongPress());
        EXPECT_NE(cell->gestureRecognizers()[0]->targetSummary().find("handlePreviewGesture:"), std::string::npos);
    }
    // Reloading reuses the cells without adding recognisers.
    list->tableView()->reloadData();
    for (auto& [path, cell] : list->tableView()->visibleRows()) EXPECT_EQ(cell->gestureRecognizers().size(), 1u);
}

TEST(RowsCellTest, TheBarTakesTheDetailLinesPlaceUpTo100PointsFromTheRightEdge) {
    // This test has no fixture to register the class for it, and the messages sent by name further
    // down need it registered.
    bl::registerCloudTableCellClass();
    auto cell = BLCloudTableCell::create("Cell");
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    ASSERT_NE(cell->backgroundView(), nullptr);
    EXPECT_FALSE(cell->backgroundView()->backgroundColor());
    ASSERT_NE(cell->progressView(), nullptr);
    EXPECT_TRUE(cell->progressView()->isHidden());
    EXPECT_EQ(cell->progressView()->superview(), cell->contentView());
    EXPECT_EQ(cell->progressView()->progressViewStyle(), uikit::UIProgressViewStyleDefault);

    cell->setFrame({{0, 0}, {320, 44}});
    // Called directly, because the cell is in no window that would lay it out.
    cell->layoutSubviews();
    const objc::CGRect d = cell->detailTextLabel()->frame();
    const objc::CGRect bar = cell->progressView()->frame();
    const double h = bar.size.height;
    EXPECT_GT(h, 0);
    EXPECT_DOUBLE_EQ(bar.origin.x, d.origin.x);
    EXPECT_DOUBLE_EQ(bar.origin.y, d.origin.y + (d.size.height - h) * 0.5);
    // The bar starts where the detail line starts and ends 100 points short of the right edge.
    // With a content view 320 wide and a detail line at 10, it would be 320 - 10 - 100 = 210 wide.
    EXPECT_DOUBLE_EQ(bar.size.width, cell->contentView()->bounds().size.width - d.origin.x - 100);

    objc::send(cell, "setProgress:", 0.42);
    EXPECT_FALSE(cell->progressView()->isHidden());
    EXPECT_TRUE(cell->detailTextLabel()->isHidden());
    // The value passes through a float on its way to the bar, so it comes back close to 0.42 but
    // not equal to it as a double.
    EXPECT_NEAR(cell->progressView()->progress(), 0.42, 1e-6);
    EXPECT_NE(cell->treeLabel().find("progress 0.42"), std::string::npos) << cell->treeLabel();
    objc::send(cell, "hideProgress");
    EXPECT_TRUE(cell->progressView()->isHidden());
    EXPECT_FALSE(cell->detailTextLabel()->isHidden());
    EXPECT_EQ(cell->treeLabel().find("progress"), std::string::npos);
}

}  // namespace
}  // namespace rowstest

// The whole browser: sign in, download a file, hand it on with Done.
namespace browsertest {
namespace {

using PathsRecorder = cloudtest::ActionReceiver;

// Runs each journey once for every service number given at the end of this namespace. A test calls
// openSignedIn() first, which leaves a signed-in browser with the recorder as its action delegate;
// tapFile() then works on whichever list is on top.
class DownloadJourney : public BrowserTest, public ::testing::WithParamInterface<long> {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        PathsRecorder::registerOnce();
        recorder = objc::make<PathsRecorder>();
    }
    void openSignedIn() {
        open();
        // Set before signing in, so the recorder is in place by the time a list can hand anything
        // on.
        browser->setActionDelegate(Value(recorder));
        signIn(GetParam());
        // A fatal assertion returns from the function it is in, which is why gtest allows it only
        // where the return type is void, as here and in tapFile().
        ASSERT_NE(topList(), nullptr);
    }
    void tapFile(const std::string& name) {
        auto* list = topList();
        ASSERT_NE(list, nullptr);
        const auto& rows = list->folderContents();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->displayName() == name) {
                // The position in the folder's contents is also the table row, in section 0.
                list->tableView()->userSelectRow(uikit::NSIndexPath::create(static_cast<long>(i), 0).get());
                settle();
                // Leaves at once, for settle() may have listed the folder anew and changed the
                // contents that the loop walks over. It also keeps the tap to the first row of
                // that name.
                return;
            }
        FAIL() << name << " is not listed";
    }
    static std::string contentsAt(const std::string& devicePath) {
        // The browser deals in paths as the device sees them, so they are mapped to the real file
        // first. A path with no file behind it reads as empty, which the expired token test uses
        // to show that nothing was saved.
        auto real = foundation::Device::realPath(devicePath);
        return real ? foundation::readWholeFile(*real).valueOr("") : std::string();
    }

    // The test holds its own reference, so the picks can be read after Done.
    Ref<PathsRecorder> recorder;
};

TEST_P(DownloadJourney, ADownloadedFileIsHandedOnByDone) {
    openSignedIn();
    auto* list = topList();
    tapFile("notes.txt");
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
    EXPECT_EQ(list->selectedNames(), (std::set<std::string>{"notes.txt"}));
    // Found by its title, as a user finds it, so the button has to be on screen and named Done.
    ASSERT_TRUE(automation::tapBarItem("Done").ok());
    settle();
    ASSERT_EQ(recorder->picked.size(), 1u);
    ASSERT_EQ(recorder->picked[0].size(), 1u);
    const std::string path = recorder->picked[0][0];
    EXPECT_EQ(path, list->cacheFilePath("notes.txt").value_or(""));
    // A search that may match only at position 0 asks whether the path begins with the root. The
    // added slash keeps a folder whose name merely starts like the root from passing.
    EXPECT_EQ(path.rfind(objc::send(browser, "cacheRoot").str() + "/", 0), 0u) << path;
    EXPECT_EQ(contentsAt(path), "hello\n");
}

TEST_P(DownloadJourney, AnExpiredTokenDuringADownloadCostsOneRefresh) {
    openSignedIn();
    // Signing in asks for a token itself, and that request must not count as a renewal.
    emu_->clearRequests();
    // Moves the emulator's clock and not the real one, far enough that the token from the sign-in
    // is refused.
    emu_->advanceClock(7200);
    tapFile("notes.txt");
    auto* list = topList();
    // The tap that met the refusal saves nothing and selects nothing, whether or not the token can
    // be renewed.
    EXPECT_EQ(contentsAt(list->cacheFilePath("notes.txt").value_or("")), "");
    EXPECT_TRUE(list->selectedNames().empty());
    // Dropbox leaves the test early: it gives the 401 to the user, and what follows is about the
    // renewed token.
    if (GetParam() == bl::kDropbox) {
        // Without a refresh token there is nothing to renew.
        EXPECT_TRUE(requestsTo("token").empty());
        ASSERT_EQ(uikit::UIAlertView::shownAlerts().size(), 1u);
        EXPECT_EQ(uikit::UIAlertView::shownAlerts()[0]->title(), "HTTP 401");
        return;
    }
    EXPECT_EQ(requestsTo("token").size(), 1u);
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
    EXPECT_FALSE(list->isBusy());
    // Listed again; the next tap downloads with the new token.
    tapFile("notes.txt");
    // Still one: the second download used the token that was renewed after the first, without
    // asking for another.
    EXPECT_EQ(requestsTo("token").size(), 1u);
    EXPECT_EQ(list->selectedNames(), (std::set<std::string>{"notes.txt"}));
    EXPECT_EQ(contentsAt(list->cacheFilePath("notes.txt").value_or("")), "hello\n");
}

// The numbers stand for Dropbox, Box, Google Drive and SkyDrive. They are written as longs to
// match the fixture's parameter type.
INSTANTIATE_TEST_SUITE_P(Services, DownloadJourney, ::testing::Values(0L, 1L, 2L, 3L));

}  // namespace
}  // namespace browsertest

namespace rowstest {
namespace {

// Two files of one name in one folder, as Box, Google Drive and SkyDrive
// allow: the emulator's "small.txt" and "%odd.txt", listed once more with
// one title and their own ids, revisions and download addresses.
class SameNameTest : public RowsTest {
protected:
    // What one listing said of a file, gathered so that it can be sent again under another title.
    // The address stays empty where the stored record has no fifth value.
    struct Listed {
        std::string id, revision, uri, contentURL;
        long size = 0;
    };

    // Passes over records of fewer than four values, which are folders. The result belongs to the
    // listing, so the caller must keep that alive while using it, as listed() does.
    static const Value* recordNamed(const NSArray& listing, const std::string& name) {
        for (const Value& r : listing.items())
            if (auto* a = r.as<NSArray>(); a && a->count() >= 4 && a->objectAtIndex(0).str() == name) return &r;
        return nullptr;
    }

    // What the folder's own listing gave for that file.
    Listed listed(const BLCloudListController& list, const Ref<NSDictionary>& account, const std::string& name) {
        Listed out;
        // Ids are kept in the account by full path, here "/Rows/small.txt", and not in the
        // listing's records.
        auto* fh = account->objectForKey("fh").as<NSDictionary>();
        out.id = fh ? fh->objectForKey("/Rows/" + name).str() : std::string();
        Ref<NSArray> stored = bl::storedListing(account.get(), "/Rows");
        const Value* rec = stored ? recordNamed(*stored, name) : nullptr;
        // A file missing from the stored listing comes back with its other values empty; the tests
        // then stop on an empty or repeated address or id.
        if (!rec) return out;
        auto* a = rec->as<NSArray>();
        out.size = a->objectAtIndex(2).toInt();
        out.revision = a->objectAtIndex(3).str();
        if (a->count() >= 5) out.uri = a->objectAtIndex(4).str();
        // The address is taken from the request the list itself would send. The entry is looked up
        // by name, so this has to be done while the two files still have different ones.
        for (const auto& entry : list.folderContents())
            if (entry->displayName() == name)
                if (auto request = list.createContentRequest(Value(entry))) out.contentURL = request->urlString();
        return out;
    }

    // A JSON string's contents: Drive's revisions come quoted.
    static std::string escaped(const std::string& text) {
        std::string out;
        for (char c : text) {
            // A revision of "etag" with its quotes becomes \"etag\". Put in bare, its first quote
            // would end the JSON string early and the reply would not parse.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    }

    static std::string reply(int service, const std::vector<Listed>& listed, const std::string& title) {
        std::string items;
        // Taken by value: the escaping is done on a copy, and the caller's revision and address
        // remain as the service gave them for a later reply or comparison.
        for (Listed f : listed) {
            f.revision = escaped(f.revision);
            f.uri = escaped(f.uri);
            if (!items.empty()) items += ',';
            const std::string size = std::to_string(f.size);
            if (service == bl::kBox)
                items += R"({"type":"file","id":")" + f.id + R"(","name":")" + title + R"(","size":)" + size +
                         R"(,"sha1":")" + f.revision + R"("})";
            else if (service == bl::kGoogleDrive)
                items += R"({"id":")" + f.id + R"(","title":")" + title + R"(","fileSize":")" + size + R"(","etag":")" +
                         f.revision + R"(","downloadUrl":")" + f.uri + R"("})";
            else items += R"({"id":")" + f.id + R"(","name":")" + title + R"(","size":)" + size + "}";
        }
        const char* key = service == bl::kBox ? "entries" : service == bl::kGoogleDrive ? "items" : "data";
        return std::string("{\"") + key + "\":[" + items + "]}";
    }

    // Lists the folder anew from that reply, as a listing reply does.
    static void relist(BLCloudListController& list, const Ref<NSDictionary>& account, const std::string& body) {
        // Fetched before the new listing is stored in its place. The update compares old with new
        // to find changed files; taken afterwards, both would be the new one and no cached copy
        // would be dropped.
        Ref<NSArray> old = bl::storedListing(account.get(), "/Rows");
        auto fresh = bl::parseListing(static_cast<int>(list.service()), body, account.get(), "/Rows");
        bl::storeListing(static_cast<int>(list.service()), account.get(), "/Rows", fresh, std::nullopt);
        list.updateContentsFromTo(Value(old), Value(fresh));
        // The update changes the contents; the table has to ask for its rows again before a test
        // looks at cells.
        list.tableView()->reloadData();
    }

    static Ref<uikit::NSIndexPath> at(long row) { return uikit::NSIndexPath::create(row, 0); }
    // By row, because looking for a cell by name leads to the first of two equal titles and never
    // to the second.
    static BLCloudTableCell* cellAt(BLCloudListController& list, long row) {
        return dynamic_cast<BLCloudTableCell*>(list.tableView()->cellForRowAtIndexPath(at(row).get()));
    }
    // Where a request for a share link goes. Box and Drive address the file itself, SkyDrive a
    // path below it; the id is the part that tells two files of one name apart.
    static std::string linkPath(int service, const std::string& id) {
        if (service == bl::kBox) return "/2.0/files/" + id;
        if (service == bl::kGoogleDrive) return "/drive/v2/files/" + id;
        return "/v5.0/" + id + "/shared_read_link";
    }
};

TEST_F(SameNameTest, EachRowPreviewsLinksDownloadsAndSelectsItsOwnFile) {
    for (int service : {bl::kBox, bl::kGoogleDrive, bl::kSkyDrive}) {
        SCOPED_TRACE(bl::service[service].name);
        auto account = signedIn(service);
        auto list = openList(service, account, "/Rows");
        ASSERT_TRUE(list);
        // Both are gathered before relist(), while their names still differ. The order here is the
        // row order afterwards, so files[0] and bytes[0] belong to row 0.
        const std::vector<Listed> files = {listed(*list, account, "small.txt"), listed(*list, account, "%odd.txt")};
        const std::string bytes[] = {"small\n", "odd\n"};
        // The rows can be told apart by id and address alone, so these must differ or the checks
        // below would pass for a list that mixed the rows up.
        ASSERT_NE(files[0].id, files[1].id);
        ASSERT_FALSE(files[0].contentURL.empty());
        ASSERT_NE(files[0].contentURL, files[1].contentURL);
        relist(*list, account, reply(service, files, "Report.pdf"));
        ASSERT_EQ(rowNames(*list), (std::vector<std::string>{"Report.pdf", "Report.pdf"}));

        for (long row : {0L, 1L}) {
            SCOPED_TRACE(row);
            // Shown from the service, by its own address.
            const auto& entry = list->folderContents()[static_cast<std::size_t>(row)];
            EXPECT_EQ(list->createContentRequest(Value(entry))->urlString(), files[row].contentURL);
            // A long press opens the preview, whose first request must carry this row's address. A
            // list that looked the file up by title would open the same one for both rows.
            cellAt(*list, row)->gestureRecognizers().at(0)->setState(uikit::UIGestureRecognizerStateBegan);
            settle();
            auto* page = dynamic_cast<bl::BLCloudWebController*>(cloud->topViewController());
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(page->firstRequest());
            EXPECT_EQ(page->firstRequest()->urlString(), files[row].contentURL);
            cloud->popViewControllerAnimated(false);
            settle();
            ASSERT_EQ(cloud->topViewController(), list.get());
            // Linked by its own id.
            emu_->clearRequests();
            // The swipe and its confirmation ask for a link. With the log cleared just before, the
            // one request seen is the link request, and its path shows whose id was used.
            ASSERT_TRUE(list->tableView()->swipeToDelete(at(row).get()));
            ASSERT_TRUE(list->tableView()->confirmDelete());
            settle();
            auto sent = emu_->requests();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].path, linkPath(service, files[row].id));
        }
        // One link for each row, so neither request took the place of the other.
        EXPECT_EQ(links->links.size(), 2u);

        // Each row downloads its own bytes and is selected on its own.
        tapRow(*list, "Report.pdf");
        settle();
        // Tapping by name reaches row 0. Row 1 has the same title and must not light up with it.
        EXPECT_TRUE(highlighted(cellAt(*list, 0)));
        EXPECT_FALSE(highlighted(cellAt(*list, 1)));
        EXPECT_EQ(list->selectedNames().size(), 1u);
        list->tableView()->userSelectRow(at(1).get());
        settle();
        EXPECT_TRUE(alerts().empty()) << alertTitles();
        EXPECT_TRUE(highlighted(cellAt(*list, 1)));
        // The names come as a set, where two equal strings would count once. Two entries therefore
        // mean that a shared title alone is not what a file is selected by.
        ASSERT_EQ(list->selectedNames().size(), 2u);
        std::vector<std::string> paths;
        for (long row : {0L, 1L}) {
            // Asked for by entry, which knows the file's id, and not by name.
            paths.push_back(list->cacheFilePath(*list->folderContents()[static_cast<std::size_t>(row)]).value_or(""));
            EXPECT_EQ(readFile(real(paths.back())), bytes[row]);
            // Attached under its own name.
            EXPECT_EQ(paths.back().substr(paths.back().rfind('/')), "/Report.pdf");
            // Both paths end in "/Report.pdf", so what keeps them apart lies in the folders above.
            // Neither may be the plain path for that name, which would not say which of the two
            // files it holds.
            EXPECT_NE(paths.back(), list->cacheFilePath("Report.pdf"));
        }
        EXPECT_NE(paths[0], paths[1]);
        // A second tap lets go of that row only.
        tapRow(*list, "Report.pdf");
        EXPECT_FALSE(highlighted(cellAt(*list, 0)));
        EXPECT_TRUE(highlighted(cellAt(*list, 1)));
        // Called directly in place of pressing Done. With row 0 let go, the path of row 1 alone
        // must be handed on.
        list->selectItems();
        ASSERT_FALSE(cloud->picked.empty());
        EXPECT_EQ(cloud->picked.back(), std::vector<std::string>{paths[1]});
        // Cached, it is selected again without a request.
        emu_->clearRequests();
        tapRow(*list, "Report.pdf");
        // Letting go of row 0 left its file in the cache, so the row can be selected again from
        // there.
        EXPECT_TRUE(emu_->requests().empty());
        list->selectItems();
        std::vector<std::string> picked = cloud->picked.back();
        // Both sides are sorted, since the order in which the two paths are handed on is not the
        // point here.
        std::sort(picked.begin(), picked.end());
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(picked, paths);
        cloud->picked.clear();
        links->links.clear();
    }
}

TEST_F(SameNameTest, ABoxFileOfASharedNameIsCheckedAgainstItsOwnDigest) {
    auto account = signedIn(bl::kBox);
    auto list = openList(bl::kBox, account, "/Rows");
    ASSERT_TRUE(list);
    std::vector<Listed> files = {listed(*list, account, "small.txt"), listed(*list, account, "%odd.txt")};
    // As long as a SHA-1 in hex, but not the digest of the bytes the server sends for this file.
    // The first file keeps its true digest.
    files[1].revision = std::string(40, '0');
    relist(*list, account, reply(bl::kBox, files, "Report.pdf"));
    ASSERT_EQ(list->folderContents().size(), 2u);
    // Row 1 is tapped by position. Its bytes would be refused against either digest, so what
    // counts is that the alert comes and that no file or selection remains.
    list->tableView()->userSelectRow(at(1).get());
    settle();
    EXPECT_FALSE(alerts().empty());
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_FALSE(exists(list->cacheFilePath(*list->folderContents()[1]).value_or("")));
}

TEST_F(SameNameTest, ARevisedFileOfASharedNameLosesOnlyItsOwnCopy) {
    // SkyDrive is left out because reply() gives its files no revision, so a changed one could not
    // be told.
    for (int service : {bl::kBox, bl::kGoogleDrive}) {
        SCOPED_TRACE(bl::service[service].name);
        auto account = signedIn(service);
        auto list = openList(service, account, "/Rows");
        ASSERT_TRUE(list);
        std::vector<Listed> files = {listed(*list, account, "small.txt"), listed(*list, account, "%odd.txt")};
        relist(*list, account, reply(service, files, "Report.pdf"));
        ASSERT_EQ(list->folderContents().size(), 2u);
        std::string paths[2];
        for (std::size_t row : {0u, 1u}) {
            paths[row] = list->cacheFilePath(*list->folderContents()[row]).value_or("");
            // Any bytes will do: the copies are put there by hand and only their presence is
            // checked.
            putFile(paths[row], "cached");
        }
        // The second file alone gets a new revision; id, title and size stay as they were.
        // Relisting must find the change by the file's own identity and drop paths[1], while the
        // unchanged paths[0] stays.
        files[1].revision += "-revised";
        relist(*list, account, reply(service, files, "Report.pdf"));
        EXPECT_TRUE(exists(paths[0]));
        EXPECT_FALSE(exists(paths[1]));
    }
}

}  // namespace
}  // namespace rowstest

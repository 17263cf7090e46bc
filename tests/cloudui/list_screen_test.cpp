// The folder list as a screen: title, cache folder, toolbar, the right bar
// button, handing the selection on, leaving the screen, rotation.
#include "foundation/notification_center.h"
#include "list_fixture.h"

namespace listtest {
namespace {

using ListScreenTest = ListTest;

// Each list is made but never shown, so the title, the navigation title and the path must come
// from creation alone. At "/" the service number picks the name. Below it, the text after the last
// slash counts: "/Photos/Trips" gives "Trips" whatever the service. A percent sign stays single
// here, unlike in the cache folder's name.
TEST_F(ListScreenTest, TitleIsTheServiceNameAtTheRootAndTheLastComponentBelow) {
    struct Case {
        long service;
        std::string path;
        std::string title;
    } cases[] = {
        {0, "/", "Dropbox"},           {1, "/", "Box"},    {2, "/", "Google Drive"}, {3, "/", "SkyDrive"},
        {1, "/Photos/Trips", "Trips"}, {0, "/a%b", "a%b"},
    };
    for (const auto& c : cases) {
        auto list = BLCloudListController::create(c.service, NSDictionary::create(), c.path);
        EXPECT_EQ(list->title(), c.title) << c.service << " " << c.path;
        EXPECT_EQ(list->navigationItem()->title(), c.title);
        EXPECT_EQ(list->fullPath(), c.path);
    }
}

TEST_F(ListScreenTest, MadeThroughTheRuntimeAsTheCloudControllerMakesIt) {
    auto account = NSDictionary::create();
    // The arguments must come in the selector's order: service, account, path. The service goes as
    // a long, and the same list must result as from create().
    Value made = objc::send(objc::sendClass("BLCloudListController", "alloc"), "initWithService:account:path:", 2L,
                            account, "/Photos");
    auto* list = made.as<BLCloudListController>();
    // The cast gives null when the runtime made an object of another class, so this has to stop
    // the test before the pointer is used.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->service(), 2);
    EXPECT_EQ(list->account(), account);
    EXPECT_EQ(objc::send(made, "fullPath").str(), "/Photos");
    EXPECT_EQ(list->title(), "Photos");
    EXPECT_FALSE(list->isBusy());  // nothing is requested before the view loads
    EXPECT_TRUE(list->folderContents().empty());
}

// Percent signs have to be doubled before slashes are replaced: "/a%b/c" becomes "/a%%b/c" and
// then "%a%%b%c". In the other order the new signs would be doubled too. Without doubling, "/a%b"
// and "/a/b" would share the folder "%a%b" and so each other's files.
TEST_F(ListScreenTest, CacheFolderIsThePathWithPercentSignsDoubledAndSlashesMadePercentSigns) {
    struct Case {
        std::string path, folder;
    } cases[] = {{"/", "%"}, {"/Photos/Trips", "%Photos%Trips"}, {"/a%b/c", "%a%%b%c"}};
    for (const auto& c : cases) {
        auto list = show(0, signedIn(0), c.path);
        EXPECT_EQ(list->cachePath(), std::string(kCacheRoot) + "/" + c.folder) << c.path;
        // The folder name is known while the listing is still under way; that listing is let
        // finish before the next case puts up another list.
        settle();
    }
}

TEST_F(ListScreenTest, ToolbarHoldsTheCloudControllersItemsWithFlexibleSpaceBetween) {
    for (bool withDismiss : {true, false}) {
        auto list = open(0, signedIn(0), "/", withDismiss);
        // A null entry stands for a flexible space. With the dismiss button five items are
        // expected: dismiss, space, info, space, history. Without it the leading pair goes and
        // three remain, so no space is left at the edge.
        std::vector<uikit::UIBarButtonItem*> expected;
        if (withDismiss) expected = {cloud->dismiss.get(), nullptr};
        expected.insert(expected.end(), {cloud->info.get(), nullptr, cloud->history.get()});
        const auto& items = list->toolbarItemList();
        // The loop indexes both vectors by the same number, so a difference in length must end the
        // test here.
        ASSERT_EQ(items.size(), expected.size()) << withDismiss;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (expected[i]) {
                EXPECT_EQ(items[i].get(), expected[i]) << i;
            } else EXPECT_EQ(items[i]->systemItem(), uikit::UIBarButtonSystemItemFlexibleSpace) << i;
        }
    }
}

TEST_F(ListScreenTest, RightButtonIsRefreshOrDoneAndDisabledWhileBusy) {
    auto list = show(0, signedIn(0), "/Photos");
    // Asked anew at each use, because the list swaps the item in the navigation bar as the
    // selection changes.
    auto right = [&] { return list->navigationItem()->rightBarButtonItem(); };
    // The first listing is in flight.
    EXPECT_TRUE(list->isBusy());
    EXPECT_EQ(right(), list->refreshItem());
    EXPECT_FALSE(right()->isEnabled());
    EXPECT_EQ(list->refreshItem()->style(), uikit::UIBarButtonItemStyleBordered);
    settle();
    EXPECT_FALSE(list->isBusy());
    EXPECT_EQ(right(), list->refreshItem());
    EXPECT_TRUE(right()->isEnabled());

    // The file is put in the cache first, since a tap selects a row at once only when its file is
    // already there.
    putFile(list->cachePath() + "/file2.txt");
    tapRow(*list, "file2.txt");
    EXPECT_EQ(list->selectedNames(), std::set<std::string>{"file2.txt"});
    EXPECT_EQ(right(), list->doneItem());
    EXPECT_TRUE(right()->isEnabled());

    tapRow(*list, "file2.txt");  // a second tap deselects; the cached file stays
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_EQ(right(), list->refreshItem());
    EXPECT_TRUE(exists(list->cachePath() + "/file2.txt"));

    right()->sendAction();  // refresh: busy again, and taps do nothing meanwhile
    EXPECT_TRUE(list->isBusy());
    EXPECT_FALSE(right()->isEnabled());
    // The file is still cached, so an idle list would select it; only the running refresh holds
    // the tap back.
    tapRow(*list, "file2.txt");
    EXPECT_TRUE(list->selectedNames().empty());
    settle();
}

TEST_F(ListScreenTest, FileThatIsNotCachedIsNotSelected) {
    auto list = open(0, signedIn(0), "/Photos");
    // Nothing was put in the cache for this row, and the checks follow the tap without running the
    // loop: the tap alone must neither select the row nor bring up Done.
    tapRow(*list, "File10.txt");
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->refreshItem());
}

TEST_F(ListScreenTest, DoneHandsThePathsOfTheSelectedCachedFilesToTheActionDelegate) {
    auto list = open(0, signedIn(0), "/Photos");
    for (const char* name : {"file2.txt", "a b.jpg"}) {
        putFile(list->cachePath() + "/" + name);
        tapRow(*list, name);
    }
    list->navigationItem()->rightBarButtonItem()->sendAction();
    ASSERT_EQ(cloud->picked.size(), 1u);
    EXPECT_TRUE(cloud->pickedBy[0]);  // the cloud controller is the first argument
    auto paths = cloud->picked[0];
    // Sorted on a copy, so the test asks for the right two paths without fixing the order in which
    // they are handed on.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{list->cachePath() + "/a b.jpg", list->cachePath() + "/file2.txt"}));
    for (const auto& p : paths) EXPECT_TRUE(exists(p)) << p;
    // The selection stays; the delegate closes the browser.
    EXPECT_EQ(list->selectedNames().size(), 2u);
}

TEST_F(ListScreenTest, SelectedRowsAreHighlightedAndLeavingTheScreenClearsThem) {
    auto list = open(0, signedIn(0), "/Photos");
    putFile(list->cachePath() + "/file2.txt");
    tapRow(*list, "file2.txt");
    // The same cell is looked at again once the subfolder covers the list, to see the highlight
    // leave the row itself and not just the set of names.
    auto* cell = list->tableView()->cellForRowAtIndexPath(
        uikit::NSIndexPath::create(rowOf(*list, "file2.txt"), 0).get());
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->backgroundView(), nullptr);
    auto color = cell->backgroundView()->backgroundColor();
    ASSERT_TRUE(color);
    EXPECT_TRUE(color->isEqualToColor(uikit::UIColor::colorWithRedGreenBlueAlpha(1.0, 1.0, 0.6, 1.0).get()));

    tapRow(*list, "Trips");  // the subfolder comes over this screen
    settle();
    ASSERT_EQ(cloud->stack().size(), 2u);
    auto* child = dynamic_cast<BLCloudListController*>(cloud->stack().back().get());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->fullPath(), "/Photos/Trips");
    EXPECT_EQ(rowNames(*child), std::vector<std::string>{"beach.jpg"});
    EXPECT_TRUE(list->selectedNames().empty());
    // No colour at all is the plain state; the background view stays in place.
    EXPECT_FALSE(cell->backgroundView()->backgroundColor());

    // Coming back must not restore the old selection, and the right button must agree with the
    // empty set.
    cloud->popViewControllerAnimated(true);
    settle();
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->refreshItem());
}

TEST_F(ListScreenTest, RotationFollowsTheCloudController) {
    auto list = open(0, signedIn(0), "/");
    // The four values are UIKit's interface orientations, 1 being portrait. The list must give the
    // cloud controller's answer for each and not one of its own.
    for (long o : {1L, 2L, 3L, 4L})
        EXPECT_EQ(objc::send(list, "shouldAutorotateToInterfaceOrientation:", o).toBool(),
                  cloud->shouldAutorotateToInterfaceOrientation(o))
            << o;
    // Under a navigation controller that asks its top controller, the
    // question does not go round in circles.
    auto plain = uikit::UINavigationController::create(BLCloudListController::create(0, signedIn(0), "/"));
    // The navigation controller asks the list, and a list that simply asked its navigation
    // controller back would never return. Portrait must come out as allowed.
    EXPECT_TRUE(objc::send(plain, "shouldAutorotateToInterfaceOrientation:", 1L).toBool());
}

TEST_F(ListScreenTest, DownloadNotificationsReachTheList) {
    auto list = BLCloudListController::create(0, NSDictionary::create(), "/");
    EXPECT_TRUE(objc::respondsTo(Value(list), "downloadDidChange:"));
    EXPECT_TRUE(objc::respondsTo(Value(list), "downloadDidFinish:"));
    // Counted with the list alive and compared as a difference, since other objects may be
    // observing as well. The two observations that must go match the two selectors above.
    const auto before = foundation::NSNotificationCenter::defaultCenter()->observationCount();
    list.reset();  // teardown stops observing
    EXPECT_EQ(foundation::NSNotificationCenter::defaultCenter()->observationCount(), before - 2);
}

TEST_F(ListScreenTest, EveryBoundSelectorAnswers) {
    auto list = BLCloudListController::create(0, NSDictionary::create(), "/");
    // Only the lookup is tested and nothing is called, so selectors that need a loaded view or
    // real arguments can be listed too.
    for (const char* sel :
         {"viewDidLoad", "viewWillDisappear:", "tableView:numberOfRowsInSection:", "tableView:cellForRowAtIndexPath:",
          "tableView:didSelectRowAtIndexPath:", "shouldAutorotateToInterfaceOrientation:", "refresh", "selectItems",
          "updateRightBarButtonItem", "deselectAll", "fullPath",
          "downloadDidChange:", "downloadDidFinish:", "initWithService:account:path:", "identifierForFilename:",
          "configureRequest:", "updateContentsFrom:to:", "retry:"})
        EXPECT_TRUE(objc::respondsTo(Value(list), sel)) << sel;
    Value entry = objc::sendClass("BLCloudEntry", "alloc");
    for (const char* sel : {"initWithCloudData:", "loadData", "fileURI"})
        EXPECT_TRUE(objc::respondsTo(entry, sel)) << sel;
}

}  // namespace
}  // namespace listtest

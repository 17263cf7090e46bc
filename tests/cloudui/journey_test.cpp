// Each service from sign-in to sign-out against the emulator, as a user
// goes: the root listed, a subfolder opened by its row, a folder large
// enough to be paged, an expired token renewed once, then signing out.
#include <algorithm>
#include <cstdio>
#include <set>

#include "browser_fixture.h"
#include "cloud/cloud_entry.h"

namespace browsertest {
namespace {

class Journey : public BrowserTest, public ::testing::WithParamInterface<long> {
protected:
    static void SetUpTestSuite() {
        BrowserTest::SetUpTestSuite();
        for (int i = 0; i < kMany; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/Many/item %04d.txt", i);
            writeFile(treeRoot_ + name, "x");
        }
    }
    static constexpr int kMany = 3000;

    std::vector<std::string> rowNames(bl::BLCloudListController* list) {
        std::vector<std::string> out;
        for (auto& e : list->folderContents()) out.push_back(e->displayName());
        return out;
    }
    void tapRowNamed(const std::string& name) {
        auto* list = topList();
        ASSERT_NE(list, nullptr);
        auto names = rowNames(list);
        auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        auto path = uikit::NSIndexPath::create(static_cast<long>(it - names.begin()), 0);
        list->tableView()->userSelectRow(path.get());
        settle();
    }
};

TEST_P(Journey, SignInBrowsePageRenewOnceAndSignOut) {
    const long service = GetParam();
    open();
    signIn(service);
    ASSERT_NE(topList(), nullptr);
    EXPECT_EQ(rowNames(topList()), (std::vector<std::string>{"A", "Many", "notes.txt"}));

    tapRowNamed("A");
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/A"}));
    EXPECT_EQ(rowNames(topList()), (std::vector<std::string>{"B", "C"}));

    browser->popViewControllerAnimated(false);
    settle();
    tapRowNamed("Many");
    auto names = rowNames(topList());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kMany));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), static_cast<std::size_t>(kMany))
        << "every entry once across the pages";
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    // The service now refuses the access token: one refresh, then the listing
    // again. Dropbox gives no refresh token, so there it ends in the alert.
    emu_->clearRequests();
    emu_->advanceClock(7200);
    topList()->refresh();
    settle();
    if (service == bl::kDropbox) {
        EXPECT_TRUE(requestsTo("token").empty());
        auto alerts = uikit::UIAlertView::shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "HTTP 0");
        ASSERT_TRUE(automation::tapAlertButton("Cancel").ok());
    } else {
        EXPECT_EQ(requestsTo("token").size(), 1u) << "an expired token costs exactly one refresh";
        EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
    }
    EXPECT_EQ(rowNames(topList()).size(), static_cast<std::size_t>(kMany));

    browser->showInfo(Value());
    ASSERT_TRUE(automation::tapSheetButton("Sign Out").ok());
    settle();
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(home()->tableView()->numberOfRowsInSection(service), 1);
    EXPECT_EQ(accountsOnDisk(service)->count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Services, Journey, ::testing::Values(0L, 1L, 2L, 3L));

}  // namespace
}  // namespace browsertest

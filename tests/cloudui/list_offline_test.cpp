// A folder list without a network: the folder's stored listing under the
// offline mark, its cached files still picked, the others answered without a
// download; back online a refresh takes the mark away. Only a missing
// network does this: answers of the service keep their alert.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "cloud/cloud_download.h"
#include "cloud/download_registry.h"
#include "cloud/offline_mark.h"
#include "list_fixture.h"

namespace listtest {
namespace {

// 2027-01-03 05:05 UTC, 14:05 in Tokyo.
constexpr double kListedAt = 1798952700;

// Pins the time zone for the length of each test, because the offline header shows local wall
// time: a listing made at 05:05 UTC reads 14:05 only in a zone nine hours ahead. Left to the
// machine's own zone, the expected header text would differ from one machine to the next.
class ListOfflineTest : public ListTest {
protected:
    // The old zone is copied into a string before setenv, since the pointer getenv returns may go
    // stale once the environment changes. The optional keeps an unset TZ apart from an empty one,
    // so that TearDown can remove the variable instead of setting it to "".
    void SetUp() override {
        ListTest::SetUp();
        const char* old = std::getenv("TZ");
        savedZone_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "Asia/Tokyo", 1);
        // Changing the variable alone is not enough: tzset makes the C library read it again.
        tzset();
    }
    void TearDown() override {
        // A test may end with the network still off, so it is turned on again before the base
        // class tears down.
        ASSERT_TRUE(emu_->setReachable(true).ok());
        ListTest::TearDown();
        if (savedZone_) setenv("TZ", savedZone_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    // The text the table's data source gives for its only checked section; an empty string means
    // no mark. Whether a header view was really built is a separate question, asked through
    // headerViewForSection.
    static std::string header(BLCloudListController& list) { return list.tableView()->titleForHeaderInSection(0); }
    // A file that cannot be opened reads as an empty string, so a wrong path shows up as a failed
    // comparison.
    static std::string readAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static double unixNow() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    std::optional<std::string> savedZone_;
};

TEST_F(ListOfflineTest, WithoutANetworkTheStoredRowsAreShownMarkedAndCachedFilesStillGo) {
    for (int service : {0, 1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        pointServicesAtCloud();
        // The services' lists share one cache folder here.
        std::filesystem::remove_all(real(kCacheRoot));
        auto account = signedIn(service);
        // Taken before the folder is opened, as the lower bound for the listing's time. The checks
        // below allow for a time kept in whole seconds: with 1000.7 here and 1000 stored, floor
        // gives 1000 and the bound still holds.
        const double before = unixNow();
        auto list = openFolder(service, account, "/Photos");
        ASSERT_NE(list, nullptr);
        const std::vector<std::string> online = rowNames(*list);
        ASSERT_EQ(online, (std::vector<std::string>{"Empty", "Trips", "a b.jpg", "file2.txt", "File10.txt"}));
        EXPECT_EQ(header(*list), "");
        // The listing's time is kept beside it.
        auto listed = bl::listedDate(account.get(), "/Photos");
        ASSERT_NE(listed, nullptr);
        EXPECT_GE(listed->timeIntervalSince1970(), std::floor(before));
        EXPECT_LE(listed->timeIntervalSince1970(), unixNow() + 1);
        // Downloaded while online.
        tapRow(*list, "file2.txt");
        settle();
        const std::string cached = list->cacheFilePath("file2.txt").value_or("");
        // Proves that the bytes reached the cache while the network was there, so the pick made
        // offline has something to hand on.
        ASSERT_EQ(readAll(real(cached)), "2");
        auto dates = account->objectForKey("listed").as<NSDictionary>();
        ASSERT_NE(dates, nullptr);
        // Replaces the real time inside the account's own dictionary, giving the header a fixed
        // text to be compared with. It has to happen after the online listing, which writes its
        // own time, and before the offline refresh, which reads it.
        dates->setObjectForKey(Value(foundation::NSDate::fromUnix(kListedAt)), "/Photos");

        ASSERT_TRUE(emu_->setReachable(false));
        list->refresh();
        settle();
        EXPECT_TRUE(alerts().empty());
        EXPECT_EQ(rowNames(*list), online);
        EXPECT_EQ(header(*list), "Offline \u2014 updated 2027-01-03 14:05");
        // The title alone would not show that the table built a header for it, so the view is
        // looked up too and its label searched.
        auto* mark = list->tableView()->headerViewForSection(0);
        ASSERT_NE(mark, nullptr);
        EXPECT_NE(mark->treeLabel().find("Offline"), std::string::npos) << mark->treeLabel();
        EXPECT_FALSE(list->isBusy());

        // The cached file is picked and handed on as it is.
        tapRow(*list, "file2.txt");
        EXPECT_EQ(list->selectedNames(), std::set<std::string>{"file2.txt"});
        // The right bar button hands the selection to the cloud controller, which records it in
        // picked; the path must be the cache path itself, not a copy elsewhere.
        list->navigationItem()->rightBarButtonItem()->sendAction();
        ASSERT_FALSE(cloud->picked.empty());
        ASSERT_EQ(cloud->picked.back(), std::vector<std::string>{cached});
        EXPECT_EQ(readAll(real(cloud->picked.back()[0])), "2");

        // One never downloaded needs the network: said, nothing started.
        tapRow(*list, "File10.txt");
        settle();
        const std::string uncached = list->cacheFilePath("File10.txt").value_or("");
        // A download that had started would leave one of three traces: an entry in the registry,
        // the finished file or its partial file. None may exist.
        EXPECT_EQ(bl::registeredDownload(uncached), nullptr);
        EXPECT_FALSE(exists(uncached));
        EXPECT_FALSE(exists(bl::BLCloudDownload::partialPathFor(uncached)));
        auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), "File10.txt");
        EXPECT_NE(shown[0]->message().find("connection"), std::string::npos) << shown[0]->message();
        EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
        // Closed here so that the check for no alerts after going back online speaks of the
        // refresh alone.
        shown[0]->dismissWithClickedButtonIndexAnimated(0, false);

        // Back online, a refresh shows the service's rows again, unmarked.
        writeFile(treeRoot_ + "/Photos/new.txt", "new");
        // Emptied so that a request found after the refresh proves the rows came from the service
        // and not from the stored listing.
        emu_->clearRequests();
        ASSERT_TRUE(emu_->setReachable(true).ok());
        list->refresh();
        settle();
        // Removed only after the refresh has settled, since the listing has to include it, and
        // before the next service's pass, which expects the original five rows.
        std::filesystem::remove(treeRoot_ + "/Photos/new.txt");
        EXPECT_FALSE(emu_->requests().empty());
        EXPECT_TRUE(alerts().empty());
        EXPECT_EQ(header(*list), "");
        EXPECT_EQ(list->tableView()->headerViewForSection(0), nullptr);
        EXPECT_EQ(rowNames(*list),
                  (std::vector<std::string>{"Empty", "Trips", "a b.jpg", "file2.txt", "File10.txt", "new.txt"}));
        EXPECT_GT(bl::listedDate(account.get(), "/Photos")->timeIntervalSince1970(), kListedAt);
        // The file that needed the network downloads now.
        tapRow(*list, "File10.txt");
        settle();
        EXPECT_EQ(readAll(real(uncached)), "10");
        for (auto& a : alerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
    }
}

// With the time gone the header falls back to the bare word, without dash or date, while the rows
// still come from the stored listing.
TEST_F(ListOfflineTest, AStoredListingOfUnknownTimeIsMarkedOfflineAlone) {
    auto account = signedIn(1);
    auto list = open(1, account, "/");
    ASSERT_FALSE(list->folderContents().empty());
    // As a record saved before the time was kept.
    account->removeObjectForKey("listed");
    ASSERT_TRUE(emu_->setReachable(false));
    list->refresh();
    settle();
    EXPECT_EQ(header(*list), "Offline");
    EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"Big", "Photos", "Rev", "notes.txt"}));
    EXPECT_TRUE(alerts().empty());
}

// Offline is for a missing network only, and only over a stored listing.
TEST_F(ListOfflineTest, AnswersOfTheServiceAndFoldersNeverListedKeepTheAlert) {
    enum class Failure { Status500, RefusedUnrenewable, NoNetworkNeverListed };
    // Both the 401 and the lost network are titled "HTTP 0"; the buttons tell them apart, as only
    // refused credentials bring "Sign In".
    const struct {
        const char* name;
        int service;
        Failure failure;
        const char* title;
        std::vector<std::string> buttons;
    } cases[] = {
        {"500, Dropbox", 0, Failure::Status500, "HTTP 500", {"Cancel"}},
        {"500, Box", 1, Failure::Status500, "HTTP 500", {"Cancel"}},
        {"500, OneDrive", 3, Failure::Status500, "HTTP 500", {"Cancel"}},
        {"401 without refresh token, Dropbox", 0, Failure::RefusedUnrenewable, "HTTP 0", {"Cancel", "Sign In"}},
        {"401 without refresh token, Google Drive", 2, Failure::RefusedUnrenewable, "HTTP 0", {"Cancel", "Sign In"}},
        {"no network, never listed, Box", 1, Failure::NoNetworkNeverListed, "HTTP 0", {"Cancel"}},
        {"no network, never listed, OneDrive", 3, Failure::NoNetworkNeverListed, "HTTP 0", {"Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have turned the network off, and signing in and the first listing
        // need it.
        ASSERT_TRUE(emu_->setReachable(true));
        pointServicesAtCloud();
        auto account = signedIn(c.service);
        Ref<BLCloudListController> list;
        if (c.failure == Failure::NoNetworkNeverListed) {
            // Turned off before the list is opened, so no listing for "/" gets stored for this
            // account and there is nothing to show under a mark.
            ASSERT_TRUE(emu_->setReachable(false));
            list = open(c.service, account, "/");
        } else {
            list = open(c.service, account, "/");
            ASSERT_EQ(rowNames(*list), (std::vector<std::string>{"Big", "Photos", "Rev", "notes.txt"}));
            // Without a stored listing the alert would prove nothing: the point is that rows are
            // at hand and the failure is still reported.
            ASSERT_NE(bl::storedListing(account.get(), "/"), nullptr);
            // The failure is armed after the first listing so that it strikes the refresh.
            if (c.failure == Failure::Status500) emu_->failNext(1, 500);
            if (c.failure == Failure::RefusedUnrenewable) {
                // With no refresh token the 401 cannot be answered by a renewal, so it must come
                // through as an alert.
                account->removeObjectForKey("rtoken");
                emu_->failNext(1, 401);
            }
            list->refresh();
            settle();
        }
        auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->title(), c.title);
        EXPECT_EQ(shown[0]->buttonTitles(), c.buttons);
        EXPECT_FALSE(list->isOffline());
        EXPECT_EQ(header(*list), "");
        shown[0]->dismissWithClickedButtonIndexAnimated(-1, false);
        settle();
    }
}

}  // namespace
}  // namespace listtest

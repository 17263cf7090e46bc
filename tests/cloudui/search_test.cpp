// Search in a cloud account, through the search field of a folder list,
// against the emulator: results from anywhere in the account, downloaded
// into their own folder's cache and handed on by Done, a query of quotes,
// backslashes and other scripts sent escaped, an empty search, and a
// refused token.
#include "automation/search_verbs.h"
#include "action_receiver.h"
#include "browser_fixture.h"
#include "cloud/cache_name.h"
#include "cloud/cloud_search.h"
#include "cloud/search_controller.h"
#include "objc/class_builder.h"

namespace browsertest {
namespace {

constexpr const char* kOdd = "O'Brien \"x\" \\ 50% & 写真";

using Receiver = cloudtest::ActionReceiver;

// The parameter is the service number that signIn takes and the tests compare with bl::kDropbox,
// bl::kBox and bl::kGoogleDrive. The file tree and the emulator are set up once for the suite, so
// a test that alters a file has to put it back, and one that counts requests clears the earlier
// ones first.
class SearchJourney : public BrowserTest, public ::testing::WithParamInterface<long> {
protected:
    // Files are named match-1000 to match-1229. Every number has four digits, so sorting by name
    // gives the same order as sorting by number.
    static constexpr int kMany = 230;
    static void SetUpTestSuite() {
        makeTree("brimlet-search");
        writeFile(treeRoot_ + "/Start/readme.txt", "start");
        // A search for "quarter" is expected to find three items: this file, old quarter.pdf and
        // the folder Quarterly. The file keep.txt inside that folder is not one of them, since its
        // own name does not match.
        writeFile(treeRoot_ + "/Work/2027/Q1/Quarter Report.txt", "three levels down\n");
        writeFile(treeRoot_ + "/Archive/old quarter.pdf", "another branch");
        writeFile(treeRoot_ + "/Archive/Quarterly/keep.txt", "k");
        writeFile(treeRoot_ + "/Archive/" + std::string(kOdd) + ".txt", "odd bytes");
        // Six bytes long, the same as the "second" that a later test writes over it, so the size
        // alone cannot reveal the change.
        writeFile(treeRoot_ + "/Archive/changing.txt", "first!");
        // More than a page of results at every service that pages them.
        for (int i = 0; i < kMany; ++i) writeFile(treeRoot_ + "/Many/match-" + std::to_string(1000 + i) + ".txt", "m");
        cloudemu::Options o;
        o.dropboxTokensExpire = true;
        startCloud(o);
    }
    void SetUp() override {
        BrowserTest::SetUp();
        Receiver::registerOnce();
        receiver = objc::make<Receiver>();
    }
    // Signed in, in the folder a search starts from: Dropbox searches only
    // within the folder shown, so it starts from the root.
    void openAtStart() {
        open();
        browser->setActionDelegate(Value(receiver));
        signIn(GetParam());
        // A failed ASSERT in a helper returns from the helper only. The test body carries on, so
        // tests check results() for themselves before using it.
        ASSERT_NE(topList(), nullptr);
        if (GetParam() != bl::kDropbox) {
            browser->navigateToPathAnimated(Value("/Start"), false);
            settle();
            ASSERT_EQ(stackPaths().back(), "/Start");
        }
    }
    // Looked up afresh on each call. It is null whenever the top controller is something other
    // than a results list, which is how the tests tell that a search failed and pushed nothing.
    bl::BLCloudSearchController* results() const {
        return dynamic_cast<bl::BLCloudSearchController*>(browser->topViewController());
    }
    // A search that the service answers with an error still passes this check, as the HTTP 503
    // test does. The outcome has to be read afterwards from results() and the alerts.
    void search(const std::string& text) {
        auto done = automation::searchFor(text);
        ASSERT_TRUE(done.ok()) << done.error().message();
        settle();
    }
    // Asks the controller for each cell in turn and returns the first row with that title. The
    // result is -1 both when no results list is on top and when no row matches.
    long rowOf(const std::string& name) const {
        auto* r = results();
        if (!r) return -1;
        for (long i = 0; i < r->tableView()->numberOfRowsInSection(0); ++i) {
            auto cell = r->tableViewCellForRowAtIndexPath(Value(r->tableView()), uikit::NSIndexPath::create(i, 0));
            if (cell->textLabel()->text() == name) return i;
        }
        return -1;
    }
    void tapResult(const std::string& name) {
        const long row = rowOf(name);
        ASSERT_GE(row, 0) << name << " is not among the results";
        // A row of 0 or more also proves that results() is not null, so no second check is needed
        // here.
        results()->tableView()->userSelectRow(uikit::NSIndexPath::create(row, 0).get());
        settle();
    }
    // An empty string comes back for a path with no real counterpart, for a file that cannot be
    // opened and for an empty file alike.
    static std::string contentsAt(const std::string& devicePath) {
        auto real = foundation::Device::realPath(devicePath);
        if (!real) return {};
        std::ifstream in(*real, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Call it only while a results list is on top and shows the name; neither is checked here.
    std::string detailOf(const std::string& name) const {
        auto* r = results();
        auto cell = r->tableViewCellForRowAtIndexPath(Value(r->tableView()),
                                                      uikit::NSIndexPath::create(rowOf(name), 0));
        return cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string();
    }

    Ref<Receiver> receiver;
};

TEST_P(SearchJourney, AFileDeepInAnotherBranchIsFoundDownloadedIntoItsFolderAndHandedOn) {
    openAtStart();
    search("QUARTER");
    auto* found = results();
    ASSERT_NE(found, nullptr) << "no results shown";
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
    EXPECT_EQ(found->resultCount(), 3u);
    EXPECT_NE(detailOf("Quarter Report.txt").find("in /Work/2027/Q1"), std::string::npos)
        << detailOf("Quarter Report.txt");
    EXPECT_NE(detailOf("old quarter.pdf").find("in /Archive"), std::string::npos);
    tapResult("Quarter Report.txt");
    ASSERT_EQ(found->selectedPaths().size(), 1u);
    ASSERT_TRUE(automation::tapBarItem("Done").ok());
    settle();
    ASSERT_EQ(receiver->picked.size(), 1u);
    // The outer list has one entry per hand-over, the inner one the paths in it: a single Done
    // with a single file.
    ASSERT_EQ(receiver->picked[0].size(), 1u);
    const std::string path = receiver->picked[0][0];
    EXPECT_EQ(contentsAt(path), "three levels down\n");
    // The cache file that the folder's own list names.
    browser->navigateToPathAnimated(Value("/Work/2027/Q1"), false);
    settle();
    ASSERT_NE(topList(), nullptr);
    EXPECT_EQ(topList()->cacheFilePath("Quarter Report.txt").value_or(""), path);
}

TEST_P(SearchJourney, AFolderFoundOpensInItsPlace) {
    openAtStart();
    search("quarter");
    ASSERT_NE(results(), nullptr);
    tapResult("Quarterly");
    // The stack is rebuilt from the root down to the folder found. Neither the results list nor
    // the folder the search began in stays on it.
    EXPECT_EQ(stackPaths(), (std::vector<std::string>{"/", "/Archive", "/Archive/Quarterly"}));
    ASSERT_NE(topList(), nullptr);
    EXPECT_EQ(topRows(), (std::vector<std::string>{"keep.txt"}));
}

TEST_P(SearchJourney, QuotesBackslashesAndOtherScriptsAreSentEscapedAndFind) {
    openAtStart();
    emu_->clearRequests();
    search(kOdd);
    ASSERT_NE(results(), nullptr);
    const std::string address = bl::searchAddress(static_cast<int>(GetParam()), "/", kOdd);
    const std::string sent = address.substr(address.find('/', 8));
    bool seen = false;
    for (auto& r : emu_->requests()) seen = seen || r.target == sent;
    EXPECT_TRUE(seen) << sent;
    // Nothing of the query is left unescaped in the address: no quote,
    // backslash or space, and no "&" that would start a parameter of its own.
    const std::string query = sent.substr(sent.find('?') + 1);
    for (char c : std::string("'\"\\ ")) EXPECT_EQ(query.find(c), std::string::npos) << c;
    // Walks the parameters one by one. With "q=ab&fields=x", 13 characters long, the first pass
    // has end 4 and key "q", the second starts at 5 and has end 13 and key "fields", and at
    // becomes 14 and stops the loop. A stray "&" from the query would yield a key outside the
    // three allowed.
    for (std::size_t at = 0; at <= query.size();) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string key = query.substr(at, query.find('=', at) - at);
        EXPECT_TRUE(key == "query" || key == "q" || key == "fields") << key;
        at = end + 1;
    }
    EXPECT_EQ(results()->resultCount(), 1u);
    tapResult(std::string(kOdd) + ".txt");
    ASSERT_EQ(results()->selectedPaths().size(), 1u);
    EXPECT_EQ(contentsAt(*results()->selectedPaths().begin()), "odd bytes");
}

TEST_P(SearchJourney, AnEmptySearchSaysSo) {
    openAtStart();
    search("no such name anywhere");
    ASSERT_NE(results(), nullptr);
    EXPECT_EQ(results()->resultCount(), 0u);
    EXPECT_NE(automation::findRow("No Results"), nullptr);
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
}

TEST_P(SearchJourney, ARefusedTokenDuringASearchCostsOneRefresh) {
    openAtStart();
    emu_->clearRequests();
    // The clock moves after signing in and opening the folder, so the refusal falls on the search
    // itself and a token request counted below can only be a renewal.
    emu_->advanceClock(7200);
    search("quarter");
    if (GetParam() == bl::kDropbox) {
        // Without a refresh token there is nothing to renew.
        EXPECT_TRUE(requestsTo("token").empty());
        ASSERT_EQ(uikit::UIAlertView::shownAlerts().size(), 1u);
        EXPECT_EQ(results(), nullptr);
        return;
    }
    EXPECT_EQ(requestsTo("token").size(), 1u);
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
    ASSERT_NE(results(), nullptr);
    EXPECT_EQ(results()->resultCount(), 3u);
}

TEST_P(SearchJourney, ResultsOfManyPagesAreAllShownInOrder) {
    openAtStart();
    emu_->clearRequests();
    search("MATCH-");
    ASSERT_NE(results(), nullptr);
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
    ASSERT_EQ(results()->resultCount(), static_cast<std::size_t>(kMany));
    auto* table = results()->tableView();
    // The last row, 229, must read match-1229.txt, which fails if a later page is lost or joined
    // out of order.
    for (long row : {0L, 1L, static_cast<long>(kMany) - 1}) {
        auto cell = results()->tableViewCellForRowAtIndexPath(Value(table), uikit::NSIndexPath::create(row, 0));
        EXPECT_EQ(cell->textLabel()->text(), "match-" + std::to_string(1000 + row) + ".txt");
    }
    // Dropbox answers at once; Box pages by offset and Google by token.
    const std::size_t pages = requestsTo(GetParam() == bl::kGoogleDrive ? "/drive/v2/files" : "search").size();
    EXPECT_EQ(pages, GetParam() == bl::kBox ? 2u : GetParam() == bl::kGoogleDrive ? 3u : 1u);
}

// Two results of one name in one folder, which no stored listing shows yet,
// are two files: each has a cache file of its own.
TEST_P(SearchJourney, TwoResultsOfOneNameInAFolderNeverListedHaveCacheFilesOfTheirOwn) {
    if (GetParam() == bl::kDropbox) GTEST_SKIP() << "addresses items by path: one name is one file";
    openAtStart();
    std::vector<bl::BLSearchResult> found;
    // Name, record and folder are the same for both results; only the id differs, so distinct
    // cache paths have to come from it.
    for (const char* id : {"id-one", "id-two"}) {
        bl::BLSearchResult r;
        r.record = NSArray::create({"Report.pdf", Value(foundation::NSDate::create(0)), 10L, "rev", Value()});
        r.name = "Report.pdf";
        r.id = id;
        r.folderPath = "/Never listed";
        found.push_back(r);
    }
    auto shown = bl::BLCloudSearchController::create(GetParam(), browser->store().account(), "report", found);
    browser->pushViewControllerAnimated(shown, false);
    settle();
    auto first = shown->cachePathOf(0), second = shown->cachePathOf(1);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

// As a listing's pages: a list closed while its search pages asks for no
// further page once the one in flight comes back.
TEST_P(SearchJourney, PagingOfASearchEndsWhenItsListIsClosed) {
    const long service = GetParam();
    if (service != bl::kBox && service != bl::kGoogleDrive) GTEST_SKIP() << "answers a search in one reply";
    openAtStart();
    emu_->clearRequests();
    const char* searchPath = service == bl::kBox ? "/2.0/search" : "/drive/v2/files";
    emu_->holdReplies(searchPath);
    // This reference keeps the list alive after the browser is gone, so that its busy state can
    // still be asked.
    Ref<bl::BLCloudListController> list(topList());
    list->search("MATCH-");
    ASSERT_TRUE(list->isBusy());
    ASSERT_GE(foundation::NSURLConnection::asynchronousRequestsInFlight(), 1);
    // Closed while its first page is held back by the service.
    window->setRootViewController(nullptr);
    // The browser must go before the held reply is released; otherwise the page would reach an
    // open list, which rightly asks for the next one.
    browser.reset();
    emu_->releaseHeld();
    foundation::RunLoop::main().runUntil([&] { return !list->isBusy(); });
    // Gives a wrongly sent second request time to reach the emulator before the count.
    settle();
    EXPECT_FALSE(list->isBusy());
    EXPECT_EQ(requestsTo(searchPath).size(), 1u) << "a page asked for after the list was closed";
    EXPECT_TRUE(uikit::UIAlertView::shownAlerts().empty());
}

TEST_P(SearchJourney, AFileChangedSinceTheSearchIsCheckedAgainstTheListedDigest) {
    openAtStart();
    search("changing");
    ASSERT_NE(results(), nullptr);
    ASSERT_EQ(results()->resultCount(), 1u);
    // The same size, other bytes: only a listed digest tells them apart.
    writeFile(treeRoot_ + "/Archive/changing.txt", "second");
    std::filesystem::last_write_time(treeRoot_ + "/Archive/changing.txt",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    tapResult("changing.txt");
    const auto cached = results()->cachePathOf(0);
    ASSERT_TRUE(cached);
    // Box lists a digest, here still that of "first!", so the new bytes are turned down: nothing
    // is selected and the cache path yields no content. The other services accept "second".
    if (GetParam() == bl::kBox) {
        EXPECT_TRUE(results()->selectedPaths().empty());
        EXPECT_EQ(contentsAt(*cached), "");
    } else {
        EXPECT_EQ(results()->selectedPaths(), (std::set<std::string>{*cached}));
        EXPECT_EQ(contentsAt(*cached), "second");
    }
    // The tree outlives this test, and the run for the next service expects the first contents
    // again.
    writeFile(treeRoot_ + "/Archive/changing.txt", "first!");
}

TEST_P(SearchJourney, AFailingSearchShowsTheServicesErrorInTheBrowsersAlert) {
    openAtStart();
    emu_->clearRequests();
    // Set only once the folder is open, so the one failure falls on the search request.
    emu_->failNext(1, 503);
    search("quarter");
    EXPECT_EQ(results(), nullptr);
    ASSERT_EQ(uikit::UIAlertView::shownAlerts().size(), 1u);
    EXPECT_EQ(uikit::UIAlertView::shownAlerts()[0]->title(), "HTTP 503");
    EXPECT_TRUE(requestsTo("token").empty()) << "a failing service is no reason to renew the token";
}

INSTANTIATE_TEST_SUITE_P(Services, SearchJourney, ::testing::Values(0L, 1L, 2L, 3L));

}  // namespace
}  // namespace browsertest

// Folder listings from the emulator: rows of every service, paging, item
// identifiers, Dropbox's folder hash, stale cached files, replies after the
// list has gone, error replies.
#include <atomic>
#include <functional>

#include "cloud/cloud_download.h"
#include "list_fixture.h"
#include "support/loopback_server.h"

namespace listtest {
namespace {

// The listing is kept in the account, not in the list, so it can be read after the list has gone.
// A path without one gives null.
Ref<NSArray> storedAt(const Ref<NSDictionary>& account, const std::string& path) {
    return bl::storedListing(account.get(), path);
}

// A service that pages as it likes, on loopback: the body of the n-th
// request (from 0), given the server's own address.
class PagerServer {
public:
    using Pages = std::function<std::string(std::size_t n, const std::string& base)>;
    // The handler answers any GET path and works on members through `this`, so the server may run
    // only while `pages_` and `requests_` exist.
    explicit PagerServer(Pages pages)
        : pages_(std::move(pages)), server_([this](httplib::Server& server) {
              server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
                  // The number is taken and raised in one step, so the first request is page 0.
                  // The counter is atomic because the server answers on other threads while the
                  // test reads it.
                  const std::size_t n = requests_++;
                  // A client that would go on for ever is refused here, so
                  // that a test that fails still ends.
                  if (n >= kCeiling) {
                      // Refused requests have been counted too, so a runaway client still shows in
                      // requests().
                      res.status = 500;
                      return;
                  }
                  res.set_content(pages_(n, baseURL()), "application/json");
              });
          }) {}
    std::string baseURL() const { return server_.url(); }
    std::size_t requests() const { return requests_; }
    // The service's listings come from here.
    bool serve(int service) const {
        // Indexed by service number; the order of the names must stay that of the services.
        static const char* const kRoles[] = {"dropbox.api", "box.api", "google.apis", "skydrive.api"};
        return server_.running() && bl::setServiceHosts({{kRoles[service], baseURL()}}).ok();
    }

    // Well above the ten pages that the longest finite case asks for.
    static constexpr std::size_t kCeiling = 100;

private:
    Pages pages_;
    std::atomic<std::size_t> requests_{0};
    testsupport::LoopbackServer server_;  // last: stopped before what it answers from goes
};

// One file a page, named after the page, in the service's own shape;
// `more` offers the next page: Box's total, Google Drive's token, the path
// of SkyDrive's next address; none (empty) offers none.
std::string pageOf(int service, std::size_t n, const std::string& more, const std::string& base) {
    // Id and name both come from `n`, so the same `n` gives the same entry again and a new `n` a
    // new one.
    const std::string id = std::to_string(n), name = "p" + id;
    switch (service) {
        case 1:
            // `more` goes in without quotes here, as a JSON number, so it must be digits and
            // cannot be left empty for this service.
            return R"({"total_count":)" + more + R"(,"entries":[{"type":"file","id":")" + id + R"(","name":")" + name +
                   R"("}]})";
        case 2:
            // Here an empty `more` still writes the key, with an empty token, which has to count
            // as no next page.
            return R"({"nextPageToken":")" + more + R"(","items":[{"id":")" + id + R"(","title":")" + name +
                   R"(","mimeType":"text/plain"}]})";
        default:
            // Without `more` the whole "paging" object is left out: page 0 is then
            // {"data":[{"id":"0","name":"p0"}]}.
            return R"({"data":[{"id":")" + id + R"(","name":")" + name + R"("}])" +
                   (more.empty() ? std::string() : R"(,"paging":{"next":")" + base + more + R"("})") + "}";
    }
}

// Every page new, for ever.
PagerServer::Pages endlessPages(int service) {
    // `service` is captured by value because the function has returned by the time a page is asked
    // for.
    return [service](std::size_t n, const std::string& base) {
        // The total is far out of reach, and tokens and addresses contain `n`, so none comes twice
        // and a check for repeats does not end the paging.
        const std::string more = service == 1   ? std::string("1000000000")
                                 : service == 2 ? "t" + std::to_string(n)
                                                : "/v5.0/me/skydrive/files?page=" + std::to_string(n);
        return pageOf(service, n, more, base);
    };
}

class ListListingTest : public ListTest {
protected:
    // The folder lists of a path from the root down, as the cloud
    // controller builds them for a bookmark or the last folder shown: only
    // the top one loads and lists.
    Ref<BLCloudListController> openPath(int service, const Ref<NSDictionary>& account, const std::string& path,
                                        bool answered = true) {
        cloud = controller(account);
        std::vector<Ref<uikit::UIViewController>> stack{BLCloudListController::create(service, account, "/")};
        std::string at = "/";
        // "/Photos/Trips" gives three lists, for "/", "/Photos" and "/Photos/Trips". For "/" the
        // loop does not run and the root list is the top one.
        for (std::size_t from = 1; from < path.size();) {
            std::size_t slash = path.find('/', from);
            at = bl::itemPath(at, path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
            stack.push_back(BLCloudListController::create(service, account, at));
            from = slash == std::string::npos ? path.size() : slash + 1;
        }
        Ref<BLCloudListController> top(dynamic_cast<BLCloudListController*>(stack.back().get()));
        // The whole stack is set before the window shows it, so the lists below the top are not
        // asked for their views.
        cloud->setStack(stack, false);
        window->setRootViewController(cloud);
        window->makeKeyAndVisible();
        top->view();
        // With `answered` false the caller gets the list while its first request is still on its
        // way.
        if (answered) settle();
        return top;
    }
    // Null when the controller on top is not a folder list.
    BLCloudListController* topList() const { return dynamic_cast<BLCloudListController*>(cloud->topViewController()); }
    // "fh" maps full paths to the ids the service gave. A missing dictionary reads as an empty
    // string here, so callers need no null check.
    static std::string fhOf(const Ref<NSDictionary>& account, const std::string& path) {
        auto* fh = account->objectForKey("fh").as<NSDictionary>();
        return fh ? fh->objectForKey(path).str() : std::string();
    }

    // Opens `/Photos` on a freshly signed-in account of each service and
    // hands the list and the listing it stored to `check`.
    template <class Check>
    void eachServicesPhotos(Check check) {
        // Each service gets a new account, so ids and listings stored for one cannot help the
        // next. A failed ASSERT below leaves the whole helper, and the remaining services are
        // skipped.
        for (int service = 0; service < bl::kServiceCount; ++service) {
            SCOPED_TRACE(bl::service[service].name);
            auto account = signedIn(service);
            auto list = openFolder(service, account, "/Photos");
            ASSERT_TRUE(list);
            Ref<NSArray> stored = storedAt(account, "/Photos");
            ASSERT_TRUE(stored);
            check(list, stored);
        }
    }
};

TEST_F(ListListingTest, EveryServiceListsFoldersFirstThenFilesInFileManagerOrder) {
    eachServicesPhotos([&](const Ref<BLCloudListController>& list, const Ref<NSArray>& stored) {
        // Folders come first although "Trips" sorts after "a b.jpg", and "file2.txt" comes before
        // "File10.txt" because the number is compared by value.
        EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"Empty", "Trips", "a b.jpg", "file2.txt", "File10.txt"}));
        const auto& rows = list->folderContents();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_TRUE(rows[0]->isDir());
        EXPECT_EQ(rows[0]->accessory(), 1);
        EXPECT_FALSE(rows[2]->isDir());
        EXPECT_EQ(rows[2]->accessory(), 0);
        // Asked by selector, the way a table view reaches its data source.
        EXPECT_EQ(objc::send(list, "tableView:numberOfRowsInSection:", list->tableView(), 0L).toInt(), 5);
        // The rows are the stored listing of the folder.
        EXPECT_EQ(stored->count(), 5u);
        // A row shows the entry: name, detail line, disclosure for folders.
        auto* cell = list->tableView()->cellForRowAtIndexPath(uikit::NSIndexPath::create(2, 0).get());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->textLabel()->text(), "a b.jpg");
        ASSERT_NE(cell->detailTextLabel(), nullptr);
        // The file was written with 500 bytes, few enough to be shown without a larger unit.
        EXPECT_NE(cell->detailTextLabel()->text().find("500 bytes"), std::string::npos);
        auto* folderCell = list->tableView()->cellForRowAtIndexPath(uikit::NSIndexPath::create(1, 0).get());
        ASSERT_NE(folderCell, nullptr);
        EXPECT_EQ(folderCell->accessoryType(), 1);
    });
}

TEST_F(ListListingTest, RowsAndTapsReadTheStoredListingWithoutCopyingItIntoPlainRecords) {
    eachServicesPhotos([&](const Ref<BLCloudListController>& list, const Ref<NSArray>& stored) {
        // Checked before and after the names are read and a row is tapped: reading must leave the
        // compact form as it is.
        EXPECT_TRUE(stored->isCompact());
        std::vector<std::string> storedNames;
        for (std::size_t i = 0; i < stored->count(); ++i)
            storedNames.push_back(stored->objectAtIndex(i).as<NSArray>()->objectAtIndex(0).str());
        // Equal in order too, so a row's index is also the index of its stored record.
        EXPECT_EQ(rowNames(*list), storedNames);
        // A tap on a file reads its listed revision (Box checks it).
        tapRow(*list, "file2.txt");
        settle();
        EXPECT_TRUE(stored->isCompact());
        EXPECT_EQ(rowNames(*list), storedNames);
    });
}

TEST_F(ListListingTest, FolderOfManyPagesListsEveryEntryOnce) {
    for (int service : {0, 1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        auto list = openFolder(service, signedIn(service), "/Big");
        ASSERT_TRUE(list);
        auto names = rowNames(*list);
        // The size is asserted first because the loop below indexes `names` without a check.
        ASSERT_EQ(names.size(), static_cast<std::size_t>(kBigFolderSize));
        // Row 0 is f1 and row 9 is f10, so this checks the order by number along with
        // completeness: a missing or doubled entry shifts all the rows after it.
        for (int i = 0; i < kBigFolderSize; ++i) ASSERT_EQ(names[i], "f" + std::to_string(i + 1)) << i;
    }
    // Box hands out such a folder in pages; the later ones were asked for.
    auto pages = requestsWhere([](const cloudemu::RequestRecord& r) {
        return r.path.rfind("/2.0/folders/", 0) == 0 && r.target.find("offset=") != std::string::npos;
    });
    // At 1000 entries a page, 2500 entries need two further requests after the first, at offsets
    // 1000 and 2000.
    EXPECT_GE(pages.size(), 2u);
}

TEST_F(ListListingTest, SubfolderIsListedByTheIdentifierTheParentListingGave) {
    // Service 0 is left out because it addresses folders by path and needs no ids.
    for (int service : {1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        auto account = signedIn(service);
        auto root = open(service, account, "/");
        auto* fh = account->objectForKey("fh").as<NSDictionary>();
        // One listing of the root records ids for its files as well as its folders.
        ASSERT_NE(fh, nullptr);
        for (const char* path : {"/Photos", "/notes.txt", "/Big", "/Rev"})
            EXPECT_TRUE(fh->objectForKey(path).isString()) << path;
        // Taken from the root's listing before the tap, so the request below can be compared with
        // an id that the child list did not bring itself.
        const std::string id = fh->objectForKey("/Photos").str();
        emu_->clearRequests();
        tapRow(*root, "Photos");
        settle();
        auto reqs = emu_->requests();
        ASSERT_FALSE(reqs.empty());
        EXPECT_NE(reqs.front().target.find(id), std::string::npos) << reqs.front().target;
        auto* child = dynamic_cast<BLCloudListController*>(cloud->topViewController());
        ASSERT_NE(child, nullptr);
        // A nil name asks for the id of the listed folder itself.
        EXPECT_EQ(objc::send(child, "identifierForFilename:", Value()).str(), id);
        // A path with no known identifier has none: no other item's.
        EXPECT_TRUE(objc::send(child, "identifierForFilename:", "nowhere").isNil());
    }
}

TEST_F(ListListingTest, AFolderWhoseIdIsNotKnownIsFoundByListingDownFromTheRoot) {
    for (int service : {1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        auto account = signedIn(service);  // no ids yet
        emu_->clearRequests();
        auto list = openPath(service, account, "/Photos/Trips");
        EXPECT_EQ(rowNames(*list), std::vector<std::string>{"beach.jpg"}) << "the folder's own rows";
        EXPECT_EQ(storedAt(account, "/Photos/Trips")->count(), 1u);
        EXPECT_EQ(topList(), list.get());
        EXPECT_TRUE(alerts().empty());
        // The root, then each folder by the id that the listing above gave.
        auto sent = emu_->requests();
        // One request each for "/", "/Photos" and "/Photos/Trips"; no folder on the way is asked
        // for twice.
        ASSERT_EQ(sent.size(), 3u);
        // Read after the listing is done, when "fh" holds the ids found on the way down. The
        // root's id comes from the service table instead, as no listing gives it.
        const std::string ids[] = {*bl::service[service].rootID, fhOf(account, "/Photos"),
                                   fhOf(account, "/Photos/Trips")};
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_FALSE(ids[i].empty()) << i;
            EXPECT_NE(sent[i].target.find(ids[i]), std::string::npos) << sent[i].target;
        }
        EXPECT_EQ(objc::send(list, "identifierForFilename:", Value()).str(), ids[2]);
    }
}

TEST_F(ListListingTest, AFolderThatIsNotThereIsNeverShownAsAnotherAndItsParentIsShown) {
    struct Case {
        int service;
        const char* path;
        const char* parent;
        std::vector<std::string> parentRows;
        bool staleID;  // the id in "fh" is one the service no longer knows
    };
    // Folders first, then files, in the order the lists show them.
    const std::vector<std::string> rootRows{"Big", "Photos", "Rev", "notes.txt"};
    const std::vector<std::string> photosRows{"Empty", "Trips", "a b.jpg", "file2.txt", "File10.txt"};
    const Case cases[] = {
        {1, "/Photos/Nowhere", "/Photos", photosRows, false},
        {2, "/Photos/Nowhere", "/Photos", photosRows, false},
        {3, "/Photos/Nowhere", "/Photos", photosRows, false},
        {1, "/Nowhere", "/", rootRows, false},
        {2, "/notes.txt", "/", rootRows, false},  // a file is no folder
        {1, "/Photos", "/", rootRows, true},
        {2, "/Photos", "/", rootRows, true},
        {3, "/Photos", "/", rootRows, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name + " " + c.path + (c.staleID ? " (stale id)" : ""));
        auto account = signedIn(c.service);
        // The id "gone" is already stored for the path, so the list uses it and does not look the
        // folder up from the root.
        if (c.staleID) account->setObjectForKey(Value(NSDictionary::create({{c.path, "gone"}})), "fh");
        auto list = openPath(c.service, account, c.path);
        EXPECT_TRUE(list->folderContents().empty()) << "no other folder's rows under its title";
        EXPECT_FALSE(storedAt(account, c.path));
        auto shown = alerts();
        ASSERT_EQ(shown.size(), 1u);
        // A stale id is refused by the service, and its status is the title. Without an id the
        // search down from the root ends without a match, and the list itself says so under its
        // folder's title.
        if (c.staleID) {
            EXPECT_EQ(shown[0]->title(), "HTTP 404");
        } else {
            EXPECT_EQ(shown[0]->title(), list->title());
            EXPECT_NE(shown[0]->message().find("cannot be found"), std::string::npos) << shown[0]->message();
        }
        ASSERT_NE(topList(), nullptr);
        // `list` is still held here but is no longer on top; the parent has taken its place with
        // rows of its own.
        EXPECT_EQ(topList()->fullPath(), c.parent);
        EXPECT_EQ(rowNames(*topList()), c.parentRows);
        EXPECT_FALSE(list->isBusy());
        // Closed so that the next case again finds exactly one alert.
        shown[0]->dismissWithClickedButtonIndexAnimated(-1, false);
    }
}

TEST_F(ListListingTest, AListClosedWhileItsFolderIsLookedForAsksNoFurtherAndSaysNothing) {
    for (int service : {1, 2, 3}) {
        // One path that exists and one that does not: once the list is closed, neither may cause a
        // second request or an alert.
        for (const char* path : {"/Photos/Trips", "/Nowhere"}) {
            SCOPED_TRACE(bl::service[service].name + " " + path);
            auto account = signedIn(service);
            emu_->clearRequests();
            auto list = openPath(service, account, path, false);
            ASSERT_TRUE(list->isBusy());  // the root's listing is on its way
            // The browser closes: no list of it is shown again.
            window->setRootViewController(nullptr);
            // Drops the fixture's own hold on the controller. `list` stays alive through the local
            // reference, so its state can still be read.
            cloud = nullptr;
            settle();
            // The request for the root had been sent before the browser closed; the step down to
            // the next folder is not taken.
            EXPECT_EQ(emu_->requests().size(), 1u);
            EXPECT_TRUE(alerts().empty());
            EXPECT_FALSE(list->isBusy());
            // What the root's listing told is kept for the next time.
            EXPECT_FALSE(fhOf(account, "/Photos").empty());
            for (auto& a : alerts()) a->dismissWithClickedButtonIndexAnimated(-1, false);
        }
    }
}

TEST_F(ListListingTest, PagingThatWouldNotEndStopsAndSaysSo) {
    struct Case {
        int service;
        const char* what;
        PagerServer::Pages pages;
        std::size_t requests;
        std::size_t rows;
        bool told;  // an alert says that the listing was cut
    };
    // Box's first case sends p0 twice: the second request brings nothing new, so one row stays. In
    // its second case the totals are 3, 1003 and 2003, yet three rows meet the first total and the
    // listing ends without an alert. The tokens run A, B, A, so the third reply repeats the first
    // and ends the paging after three rows; the addresses ?a, ?b, ?a do the same.
    const Case cases[] = {
        {1, "the same page at every offset",
         [](std::size_t, const std::string& base) { return pageOf(1, 0, "1000000000", base); }, 2, 1, true},
        {1, "a total that grows with every page",
         [](std::size_t n, const std::string& base) { return pageOf(1, n, std::to_string(3 + 1000 * n), base); }, 3, 3,
         false},
        {2, "tokens that come round again",
         [](std::size_t n, const std::string& base) { return pageOf(2, n, n % 2 ? "B" : "A", base); }, 3, 3, true},
        {3, "next addresses that come round again",
         [](std::size_t n, const std::string& base) {
             return pageOf(3, n, n % 2 ? "/v5.0/me/skydrive/files?b" : "/v5.0/me/skydrive/files?a", base);
         },
         3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name + ": " + c.what);
        PagerServer pager(c.pages);
        ASSERT_TRUE(pager.serve(c.service));
        auto list = show(c.service, signedIn(c.service), "/");
        // The condition is looked at between steps of the loop, so the wait ends with the listing,
        // however many pages that takes.
        foundation::RunLoop::main().runUntil([&] { return !list->isBusy(); });
        settle();
        EXPECT_FALSE(list->isBusy());
        EXPECT_EQ(pager.requests(), c.requests);
        EXPECT_EQ(list->folderContents().size(), c.rows) << "what was read is shown";
        auto shown = alerts();
        ASSERT_EQ(shown.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(shown[0]->title(), list->title());
            EXPECT_NE(shown[0]->message().find("second time"), std::string::npos) << shown[0]->message();
            // Closed so that its text does not count in the next case.
            shown[0]->dismissWithClickedButtonIndexAnimated(-1, false);
        }
        // The list is taken down before `pager` goes at the end of this turn, so no request is
        // left to a server that has stopped.
        window->setRootViewController(nullptr);
        cloud = nullptr;
        settle();
    }
}

TEST_F(ListListingTest, PagingEndsWhenTheListIsClosedAndGoesOnWhileItIsOnlyHidden) {
    enum class Leave { Pop, CloseBrowser, CoverWithAnother };
    for (int service : {1, 2, 3}) {
        for (Leave leave : {Leave::Pop, Leave::CloseBrowser, Leave::CoverWithAnother}) {
            SCOPED_TRACE(bl::service[service].name + " " + std::to_string(static_cast<int>(leave)));
            // Endless, but for the list that stays on its stack: ten pages.
            const bool finite = leave == Leave::CoverWithAnother;
            // The finite pager ends with its tenth page, n = 9: Box's total drops to 10, which the
            // ten entries read by then meet, and the other two services offer no next page.
            PagerServer pager([service, finite](std::size_t n, const std::string& base) {
                if (finite && n == 9) return pageOf(service, n, service == 1 ? "10" : "", base);
                return endlessPages(service)(n, base);
            });
            ASSERT_TRUE(pager.serve(service));
            auto account = signedIn(service);
            cloud = controller(account);
            // A plain controller lies at the bottom so that the list is not the root of the stack
            // and can be popped.
            cloud->initWithRootViewController(uikit::UIViewController::create());
            window->setRootViewController(cloud);
            window->makeKeyAndVisible();
            auto list = BLCloudListController::create(service, account, "/");
            cloud->pushViewControllerAnimated(list, false);
            list->view();
            // The list leaves in the middle of its paging, with at least three pages already asked
            // for.
            foundation::RunLoop::main().runUntil([&] { return pager.requests() >= 3; });
            switch (leave) {
                case Leave::Pop:
                    cloud->popViewControllerAnimated(false);
                    break;
                case Leave::CloseBrowser:
                    // Both references go, the window's and the fixture's; the local `list` is kept
                    // to watch the paging end.
                    window->setRootViewController(nullptr);
                    cloud = nullptr;
                    break;
                case Leave::CoverWithAnother:
                    // The list stays on the stack under the new controller, so its paging has to
                    // run to the end.
                    cloud->pushViewControllerAnimated(uikit::UIViewController::create(), false);
                    break;
            }
            // Read after leaving. The last request may reach the server just before or just after
            // this, hence the margin of one below.
            const std::size_t atLeaving = pager.requests();
            foundation::RunLoop::main().runUntil([&] { return !list->isBusy(); });
            settle();
            EXPECT_FALSE(list->isBusy());
            if (finite) {
                EXPECT_EQ(pager.requests(), 10u);
                EXPECT_EQ(list->folderContents().size(), 10u);
                // A list that is covered still stores its complete listing.
                EXPECT_TRUE(storedAt(account, "/"));
            } else {
                // The page on its way when the list left is the last.
                EXPECT_LE(pager.requests(), atLeaving + 1);
                // A stored part would later be shown as if it were the whole folder.
                EXPECT_FALSE(storedAt(account, "/")) << "part of a listing is not stored";
            }
            EXPECT_TRUE(alerts().empty());
            window->setRootViewController(nullptr);
            cloud = nullptr;
            settle();
        }
    }
}

TEST_F(ListListingTest, DropboxItemsAreAddressedByEscapedPath) {
    // No window and no request are needed: for this service the identifier is worked out from the
    // path, with the space written as %20 and the slashes kept.
    auto list = BLCloudListController::create(0, NSDictionary::create(), "/Photos");
    EXPECT_EQ(list->identifierForFilename(Value("a b.jpg")), "/Photos/a%20b.jpg");
    EXPECT_EQ(list->identifierForFilename(Value()), "/Photos");
}

TEST_F(ListListingTest, RequestsCarryTheAccountsBearerToken) {
    auto account = signedIn(1);
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value("http://127.0.0.1/"));
    // A value already in the header shows whether configureRequest: adds or replaces; the added
    // one follows after a comma.
    request->addValueForHTTPHeaderField("Bearer earlier", "Authorization");
    objc::send(BLCloudListController::create(1, account, "/"), "configureRequest:", request);
    // Added, not replaced.
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"),
              "Bearer earlier,Bearer " + account->objectForKey("token").str());
    open(1, account, "/");
    // The token is read from the account after the listing, so this also relies on no renewal
    // having taken place.
    for (auto& r : emu_->requests()) EXPECT_EQ(r.authorization, "Bearer " + account->objectForKey("token").str());
}

TEST_F(ListListingTest, DropboxSendsTheStoredFolderHashAndAnUnchangedFolderStaysAsItIs) {
    auto account = signedIn(0);
    auto list = open(0, account, "/Photos");
    auto reqs = emu_->requests();
    ASSERT_EQ(reqs.size(), 1u);
    // A new account has no hash for the folder, so the parameter is sent empty and the whole
    // listing comes back.
    EXPECT_EQ(reqs[0].target, "/1/metadata/dropbox/Photos?hash=");
    auto* hashes = account->objectForKey("hash").as<NSDictionary>();
    ASSERT_NE(hashes, nullptr);
    const std::string hash = hashes->objectForKey("/Photos").str();
    ASSERT_FALSE(hash.empty());

    // A copy of the row references, kept so that the rows after the refresh can be compared as
    // objects.
    const auto rowsBefore = list->folderContents();
    emu_->clearRequests();
    list->refresh();
    settle();
    reqs = emu_->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/1/metadata/dropbox/Photos?hash=" + hash);
    // The emulator found its hash unchanged and sent no listing, so the rows have to come from
    // what is there already.
    EXPECT_EQ(reqs[0].status, 304);
    // As many stored records as rows: nothing is rebuilt.
    ASSERT_EQ(list->folderContents().size(), rowsBefore.size());
    // Compares references, not names: the entries have to be the very same objects, as new ones
    // would lose what was loaded into them.
    for (std::size_t i = 0; i < rowsBefore.size(); ++i) EXPECT_EQ(list->folderContents()[i], rowsBefore[i]);
    EXPECT_TRUE(alerts().empty());

    // A fresh screen of the folder shows the stored listing.
    auto again = open(0, account, "/Photos");
    EXPECT_EQ(emu_->requests().back().status, 304);
    EXPECT_EQ(rowNames(*again), rowNames(*list));

    // A hash without a stored listing: the rows stay empty, without alert.
    auto forgetful = signedIn(0);
    auto onlyHash = NSDictionary::create();
    // A valid hash but no listing to go with it: the emulator answers 304, and there is nothing to
    // build rows from.
    onlyHash->setObjectForKey(Value(hash), "/Photos");
    forgetful->setObjectForKey(Value(onlyHash), "hash");
    auto empty = open(0, forgetful, "/Photos");
    EXPECT_EQ(emu_->requests().back().status, 304);
    EXPECT_TRUE(empty->folderContents().empty());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ListListingTest, ChangedRevisionRemovesTheCachedFileAndUnchangedKeepsIt) {
    struct Case {
        int service;
        // Without revisions a changed file cannot be told from an unchanged one, so nothing is
        // removed.
        bool revisions;  // SkyDrive gives none: every cached copy stays
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name);
        auto list = openFolder(c.service, signedIn(c.service), "/Rev");
        ASSERT_TRUE(list);
        ASSERT_EQ(rowNames(*list), (std::vector<std::string>{"change.txt", "keep.txt"}));
        // The copies are put there by hand, at the paths the list uses for its cache; no download
        // takes part.
        putFile(list->cachePath() + "/change.txt");
        putFile(list->cachePath() + "/keep.txt");
        // Bytes of an unfinished download of the old version.
        const std::string partial = bl::BLCloudDownload::partialPathFor(list->cachePath() + "/change.txt");
        putFile(partial);
        // Written straight into the tree that the emulator serves. Each turn appends one more
        // character, so the file changes again after each service's first listing.
        std::ofstream(treeRoot_ + "/Rev/change.txt", std::ios::app) << "+";  // a new revision
        list->refresh();
        settle();
        EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"change.txt", "keep.txt"}));
        EXPECT_EQ(exists(list->cachePath() + "/change.txt"), !c.revisions);
        EXPECT_EQ(exists(partial), !c.revisions) << "no resume into a new version";
        // The neighbour with the same revision shows that removal goes by file and does not empty
        // the folder.
        EXPECT_TRUE(exists(list->cachePath() + "/keep.txt"));
    }
}

TEST_F(ListListingTest, ReplyAfterTheListLeftTheScreenStillStoresTheListing) {
    auto account = signedIn(0);
    auto root = open(0, account, "/");
    tapRow(*root, "Photos");
    Ref<BLCloudListController> child(dynamic_cast<BLCloudListController*>(cloud->topViewController()));
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->isBusy());  // its listing is on the way
    // Leaves the local `child` as the last reference that the test itself knows of.
    cloud->popViewControllerAnimated(false);
    // A weak reference watches the list without keeping it alive.
    objc::WeakRef<BLCloudListController> gone(child.get());
    child.reset();
    // The reference from lock() ends with this statement, so the check does not prolong the list's
    // life.
    ASSERT_TRUE(gone.lock()) << "the pending reply keeps the list";
    settle();
    // The listing went into the account, which is what lets it outlast the list.
    auto stored = storedAt(account, "/Photos");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 5u);
    EXPECT_FALSE(gone.lock()) << "let go once the reply is handled";
}

TEST_F(ListListingTest, ErrorReplyShowsTheAlertAndKeepsRowsAndStoredListing) {
    auto account = signedIn(0);
    auto list = open(0, account, "/Photos");
    const auto names = rowNames(*list);
    // A reference to the stored listing itself, so the comparison at the end shows that it was not
    // replaced, even by an equal one.
    auto stored = storedAt(account, "/Photos");
    // The fault is set for one request and on this path alone, after the first listing has
    // succeeded.
    emu_->injectFault("/1/metadata/dropbox/Photos", cloudemu::Fault::ServerError, 1);
    list->refresh();
    settle();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "HTTP 500");
    // The reply's body is the message.
    EXPECT_NE(shown[0]->message().find("Internal Server Error"), std::string::npos) << shown[0]->message();
    EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"Cancel"});
    EXPECT_FALSE(shown[0]->delegate().object());
    EXPECT_EQ(rowNames(*list), names);
    EXPECT_EQ(storedAt(account, "/Photos"), stored);
    // The failed request has to release the list as a good one does; otherwise it would stay busy
    // with its button disabled.
    EXPECT_FALSE(list->isBusy());
    EXPECT_TRUE(list->navigationItem()->rightBarButtonItem()->isEnabled());
}

}  // namespace
}  // namespace listtest

// Shared links through the swipe button of a folder list's rows, and the
// long-press preview of a row.
#include "rows_fixture.h"

#include "cloud/web_controller.h"
#include "finder/lf_finder_preview_controller.h"

namespace rowstest {
namespace {

// Adds the swipe step to the rows fixture. Most tests here open a list on /Photos, act on one row,
// settle, and then read the requests the emulator saw, the links handed on and the alerts shown.
class LinksTest : public RowsTest {
protected:
    // Swipes the row of that name and confirms its button, as a user does.
    static void swipeAndConfirm(BLCloudListController& list, const std::string& name) {
        // A negative row means that no row has this name. The ASSERTs return from this helper
        // alone, so a caller carries on after a failure and its own checks must still hold up.
        long row = rowOf(list, name);
        ASSERT_GE(row, 0) << name;
        ASSERT_TRUE(list.tableView()->swipeToDelete(uikit::NSIndexPath::create(row, 0).get())) << name;
        ASSERT_TRUE(list.tableView()->confirmDelete());
    }
};

// Looks the path up in the account's "fh" dictionary, which maps item paths to the service's ids;
// without that dictionary the result is empty.
std::string fileID(const Ref<NSDictionary>& account, const std::string& path) {
    auto* fh = account->objectForKey("fh").as<NSDictionary>();
    return fh ? fh->objectForKey(path).str() : std::string();
}

TEST_F(LinksTest, TheSwipeButtonIsTheLocalizedLinkCapitalized) {
    // The language is set before the list is opened, so each pass builds its list and button under
    // the language it checks.
    for (auto [language, title] : {std::pair{"en", "Link"}, std::pair{"fr", "Lien"}}) {
        SCOPED_TRACE(language);
        foundation::setPreferredLanguage(language);
        auto list = openList(0, signedIn(0), "/Photos");
        // Folders as well as files.
        for (const char* name : {"Trips", "a b.jpg"}) {
            long row = rowOf(*list, name);
            ASSERT_TRUE(list->tableView()->swipeToDelete(uikit::NSIndexPath::create(row, 0).get())) << name;
            auto* cell = list->tableView()->cellForRowAtIndexPath(uikit::NSIndexPath::create(row, 0).get());
            ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
            EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), title) << name;
        }
    }
}

// Follows one link request per case from the swipe to the address handed on, checking the list's
// state both while the request is out and after it ends.
TEST_F(LinksTest, EachServiceIsAskedForTheLinkItsOwnWay) {
    struct Case {
        int service;
        const char* name;
        const char* method;
        // The path asked for, with "%@" for the item's identifier.
        const char* path;
        const char* body;
        const char* query;  // in the address as sent
    };
    // Service 1 has separate addresses for files and folders, while service 3 uses one form for
    // both, hence two cases each.
    const Case cases[] = {
        {0, "a b.jpg", "POST", "/1/shares/dropbox/Photos/a b.jpg", "", "/1/shares/dropbox/Photos/a%20b.jpg"},
        {1, "a b.jpg", "PUT", "/2.0/files/%@", "{\"shared_link\":{}}", ""},
        {1, "Trips", "PUT", "/2.0/folders/%@", "{\"shared_link\":{}}", ""},
        {2, "a b.jpg", "GET", "/drive/v2/files/%@", "", "fields=alternateLink"},
        {3, "a b.jpg", "GET", "/v5.0/%@/shared_read_link", "", ""},
        {3, "Trips", "GET", "/v5.0/%@/shared_read_link", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name + " " + c.name);
        auto account = signedIn(c.service);
        auto list = openList(c.service, account, "/Photos");
        ASSERT_TRUE(list);
        // A selection is given up when a link is asked for.
        putFile(cachePathOf(*list, "file2.txt"));
        // With the file already in the cache the tap selects the row, which gives the swipe a
        // selection to clear.
        tapRow(*list, "file2.txt");
        ASSERT_FALSE(list->selectedNames().empty());
        // Drops the requests made while opening the list, so that exactly one is expected below.
        emu_->clearRequests();
        swipeAndConfirm(*list, c.name);
        // Checked before settling, while the request is still out: refresh is back as the right
        // item but disabled until the answer comes.
        EXPECT_TRUE(list->isBusy());
        EXPECT_TRUE(list->selectedNames().empty());
        EXPECT_TRUE(isRight(*list, list->refreshItem()));
        EXPECT_FALSE(list->refreshItem()->isEnabled());
        settle();
        EXPECT_FALSE(list->isBusy());
        EXPECT_TRUE(list->refreshItem()->isEnabled());

        auto sent = emu_->requests();
        ASSERT_EQ(sent.size(), 1u);
        std::string path = c.path;
        // For service 1 and Trips, "/2.0/folders/%@" becomes "/2.0/folders/" followed by the id
        // stored under "/Photos/Trips". Service 0 has no placeholder and keeps its path.
        if (auto at = path.find("%@"); at != std::string::npos)
            path.replace(at, 2, fileID(account, "/Photos/" + std::string(c.name)));
        EXPECT_EQ(sent[0].method, c.method);
        EXPECT_EQ(sent[0].path, path);
        EXPECT_EQ(sent[0].body, c.body);
        // An empty query is found in every string, so those cases check nothing here. For service
        // 0 this shows the space was sent as %20, while the path compared above is the decoded
        // one.
        EXPECT_NE(sent[0].target.find(c.query), std::string::npos) << sent[0].target;
        EXPECT_EQ(sent[0].authorization, "Bearer " + account->objectForKey("token").str());
        EXPECT_EQ(sent[0].status, 200);

        EXPECT_TRUE(alerts().empty()) << alertTitles();
        ASSERT_EQ(links->links.size(), 1u);
        // rfind with position 0 matches only at the start, so this means the link begins with
        // "http".
        EXPECT_EQ(links->links[0].rfind("http", 0), 0u) << links->links[0];
        EXPECT_TRUE(links->linkedBy[0]);
    }
}

// Feeds chosen replies to service 3 and checks that each ends either as one link or as one alert,
// not both.
TEST_F(LinksTest, OnlyAWebAddressAtTheKeyPathBecomesALink) {
    ReplyServer server;
    ASSERT_TRUE(server.running());
    struct Case {
        int status;
        const char* body;
        const char* link;   // handed on, or none
        const char* alert;  // shown instead
    };
    // The scheme is matched without regard to case and the link is passed on as written. A number,
    // an object, a missing key, another scheme or an address without a host all end in an alert,
    // even with status 200.
    const Case cases[] = {
        {200, R"({"link":"https://share.example.test/s/abc"})", "https://share.example.test/s/abc", nullptr},
        {200, R"({"link":"HTTP://share.example.test/s/abc"})", "HTTP://share.example.test/s/abc", nullptr},
        {200, R"({"link":42})", nullptr, "HTTP 200"},
        {200, R"({"link":{"url":"https://share.example.test/s/abc"}})", nullptr, "HTTP 200"},
        {200, R"({"other":"https://share.example.test/s/abc"})", nullptr, "HTTP 200"},
        {200, "not json", nullptr, "HTTP 200"},
        {200, R"x({"link":"javascript:alert(1)"})x", nullptr, "HTTP 200"},
        {200, R"({"link":"file:///etc/passwd"})", nullptr, "HTTP 200"},
        {200, R"({"link":"http://"})", nullptr, "HTTP 200"},
        {500, R"({"error":"down"})", nullptr, "HTTP 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto list = openList(3, signedIn(3), "/Photos");
        // The host is switched after the list is opened, so the listing comes from the emulator
        // and the link request goes to the reply server.
        ASSERT_TRUE(bl::setServiceHosts({{"skydrive.api", server.baseURL()}}).ok());
        server.reply(c.status, c.body);
        swipeAndConfirm(*list, "a b.jpg");
        settle();
        // Put back before any check on the outcome, so that the next pass can list from the
        // emulator again even if an expectation below fails.
        ASSERT_TRUE(bl::setServiceHosts(emu_->hostSettings()).ok());
        if (c.link) {
            EXPECT_TRUE(alerts().empty()) << alertTitles();
            EXPECT_EQ(links->links, std::vector<std::string>{c.link});
            continue;
        }
        EXPECT_TRUE(links->links.empty());
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0]->title(), c.alert);
        // The alert carries the reply unchanged: "not json" with status 200 gives the title "HTTP
        // 200" and the message "not json".
        EXPECT_EQ(alerts()[0]->message(), c.body);
        // Dismissed so that the next case starts with no alert showing and its count of one holds.
        alerts()[0]->dismissWithClickedButtonIndexAnimated(-1, false);
        settle();
    }
}

// Without a known id, asking for a link must end in an alert named after the item and send
// nothing, for files and folders alike.
TEST_F(LinksTest, AnItemWhoseIdIsNotKnownIsNeitherSharedNorFetchedByAnotherId) {
    struct Case {
        int service;
        bool fetchedByItsOwnAddress;                  // Google lists each file's download address
    } cases[] = {{1, false}, {3, false}, {2, true}};  // Google's download last: the cache is shared
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name);
        auto account = signedIn(c.service);
        // Opened while the ids are still present, so the rows exist; removing "fh" afterwards
        // leaves a list whose items have no id.
        auto list = openList(c.service, account, "/Photos");
        ASSERT_TRUE(list);
        // The ids are gone: a record restored without them.
        account->removeObjectForKey("fh");
        emu_->clearRequests();
        for (const char* name : {"a b.jpg", "Trips"}) {
            swipeAndConfirm(*list, name);
            settle();
            EXPECT_TRUE(emu_->requests().empty()) << name;
            EXPECT_FALSE(list->isBusy());
            ASSERT_EQ(alerts().size(), 1u) << name;
            EXPECT_EQ(alerts()[0]->title(), name);
            alerts()[0]->dismissWithClickedButtonIndexAnimated(-1, false);
            settle();
        }
        EXPECT_TRUE(links->links.empty());
        // A download or a preview goes by the file's own address or not at all.
        const Value entry(list->folderContents()[rowOf(*list, "file2.txt")]);
        // Services 1 and 3 build the download address from the id, so no request can be made.
        // Service 2 still can, from the address that came with the listing.
        EXPECT_EQ(static_cast<bool>(list->createContentRequest(entry)), c.fetchedByItsOwnAddress);
        tapRow(*list, "file2.txt");
        settle();
        // The two outcomes exclude each other: either the tap sends a request and shows no alert,
        // or it sends nothing and the alert says the file cannot be found.
        if (c.fetchedByItsOwnAddress) {
            ASSERT_FALSE(emu_->requests().empty());
            EXPECT_TRUE(alerts().empty()) << alertTitles();
            continue;
        }
        EXPECT_TRUE(emu_->requests().empty());
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0]->title(), "file2.txt");
        EXPECT_NE(alerts()[0]->message().find("cannot be found"), std::string::npos) << alerts()[0]->message();
        alerts()[0]->dismissWithClickedButtonIndexAnimated(-1, false);
        settle();
    }
}

TEST_F(LinksTest, ABusyListOrAnotherEditingStyleAsksForNothing) {
    auto list = openList(1, signedIn(1), "/Photos");
    const long row = rowOf(*list, "a b.jpg");
    emu_->clearRequests();
    // Sent straight to the list by selector, because the swipe helpers can only confirm a delete.
    // The insert style must leave the list idle.
    objc::send(list, "tableView:commitEditingStyle:forRowAtIndexPath:", list->tableView(),
               long{uikit::UITableViewCellEditingStyleInsert}, uikit::NSIndexPath::create(row, 0));
    EXPECT_FALSE(list->isBusy());
    // Makes the list busy, so the delete style sent next arrives while a listing is under way and
    // must be ignored.
    list->refresh();
    ASSERT_TRUE(list->isBusy());
    objc::send(list, "tableView:commitEditingStyle:forRowAtIndexPath:", list->tableView(),
               long{uikit::UITableViewCellEditingStyleDelete}, uikit::NSIndexPath::create(row, 0));
    settle();
    // Service 1 asks for links with PUT, so finding only GET shows that the refresh was sent and
    // no link was asked for.
    for (auto& r : emu_->requests()) EXPECT_EQ(r.method, "GET") << r.path;
    EXPECT_TRUE(links->links.empty());
    EXPECT_TRUE(alerts().empty()) << alertTitles();
}

TEST_F(LinksTest, ARefusedTokenCostsOneRefreshAndTheLinkIsAskedForAgain) {
    // Service 0 is left out: it has no refresh token, so a refused token cannot be renewed there.
    for (int service : {1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        auto list = openList(service, signedIn(service), "/Photos");
        emu_->clearRequests();
        // Advanced after the list is opened, so it is the link request that meets the refused
        // token, not the listing.
        emu_->advanceClock(601);
        swipeAndConfirm(*list, "a b.jpg");
        settle();
        EXPECT_EQ(refreshRequests(), 1u);
        EXPECT_TRUE(alerts().empty()) << alertTitles();
        EXPECT_EQ(links->links.size(), 1u);
        EXPECT_FALSE(list->isBusy());
        // The retry mark must be down again once the link has arrived, or the list would still
        // look as if it were in the middle of a retry.
        EXPECT_FALSE(list->isRetry());
    }
}

TEST_F(LinksTest, ALongPressPreviewsACachedFileInTheLibraryScreen) {
    auto list = openList(0, signedIn(0), "/Photos");
    const std::string path = cachePathOf(*list, "a b.jpg");
    // The file is cached before the tap, so the row gets selected; the long press must then clear
    // that selection and open the cached copy without a request.
    putFile(path, "jpeg");
    tapRow(*list, "a b.jpg");
    ASSERT_FALSE(list->selectedNames().empty());
    emu_->clearRequests();
    // Setting the state by hand stands in for the touch. It relies on the long-press recognizer
    // being the first one on the cell.
    cellOf(*list, "a b.jpg")->gestureRecognizers().at(0)->setState(uikit::UIGestureRecognizerStateBegan);
    settle();
    // The cast gives null if another kind of screen is on top, so the ASSERT checks the type as
    // well as the push.
    auto* preview = dynamic_cast<finder::LFFinderPreviewController*>(cloud->topViewController());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->path(), path);
    EXPECT_EQ(preview->toolbarItemList(), list->toolbarItemList());
    EXPECT_TRUE(list->selectedNames().empty());
    EXPECT_TRUE(emu_->requests().empty());
}

// With nothing in the cache, the same press opens a web page that loads the file itself, using the
// request a download would use, token included.
TEST_F(LinksTest, ALongPressShowsARemoteFileAsAPageTitledWithItsName) {
    for (int service = 0; service < bl::kServiceCount; ++service) {
        SCOPED_TRACE(bl::service[service].name);
        auto account = signedIn(service);
        auto list = openList(service, account, "/Photos");
        cellOf(*list, "file2.txt")->gestureRecognizers().at(0)->setState(uikit::UIGestureRecognizerStateBegan);
        settle();
        auto* page = dynamic_cast<bl::BLCloudWebController*>(cloud->topViewController());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), "file2.txt");
        EXPECT_EQ(page->toolbarItemList(), list->toolbarItemList());
        auto request = page->firstRequest();
        ASSERT_TRUE(request);
        // Compared with a freshly built content request, so the expected address need not be
        // spelled out for each service.
        EXPECT_EQ(request->urlString(),
                  list->createContentRequest(Value(list->folderContents()[rowOf(*list, "file2.txt")]))->urlString());
        EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Bearer " + account->objectForKey("token").str());
        // Shown, not cached.
        EXPECT_FALSE(exists(cachePathOf(*list, "file2.txt")));
        EXPECT_TRUE(bl::runningDownloads().empty());
    }
}

TEST_F(LinksTest, OnlyTheStartOfALongPressOnAFileRowDoesAnything) {
    auto list = openList(0, signedIn(0), "/Photos");
    // One pair has the right state on a folder; the other two have a file but a later state. Each
    // lacks one of the two conditions, so the list must stay on top.
    for (auto [name, state] : {std::pair{"Trips", uikit::UIGestureRecognizerStateBegan},
                               std::pair{"file2.txt", uikit::UIGestureRecognizerStateChanged},
                               std::pair{"file2.txt", uikit::UIGestureRecognizerStateEnded}}) {
        SCOPED_TRACE(name);
        cellOf(*list, name)->gestureRecognizers().at(0)->setState(state);
        settle();
        EXPECT_EQ(cloud->topViewController(), list.get());
    }
    EXPECT_TRUE(alerts().empty());
}

}  // namespace
}  // namespace rowstest

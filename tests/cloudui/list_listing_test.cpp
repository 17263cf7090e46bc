// Folder listings from the emulator: rows of every service, paging, item
// identifiers, Dropbox's folder hash, stale cached files, replies after the
// list has gone, error replies.
#include "cloud/cloud_download.h"
#include "list_fixture.h"

namespace listtest {
namespace {

// Reads the listing kept in the account record, which is where a later screen of the same folder
// finds it.
Ref<NSArray> storedAt(const Ref<NSDictionary>& account, const std::string& path) {
    return bl::storedListing(account.get(), path);
}

class ListListingTest : public ListTest {
protected:
    // Opens `/Photos` on a freshly signed-in account of each service and
    // hands the list and the listing it stored to `check`.
    template <class Check>
    void eachServicesPhotos(Check check) {
        // Each service gets a new account, so no listing or identifier carries over from the round
        // before. A failed assertion in this helper ends the remaining services, while one inside
        // the check only ends that check.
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
        // Case is ignored and digit runs compare as numbers, so file2 comes before File10 because
        // 2 < 10. Comparing bytes would put "File10.txt" before "a b.jpg", since capitals sort
        // first.
        EXPECT_EQ(rowNames(*list),
                  (std::vector<std::string>{"Empty", "Trips", "a b.jpg", "file2.txt", "File10.txt"}));
        const auto& rows = list->folderContents();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_TRUE(rows[0]->isDir());
        EXPECT_EQ(rows[0]->accessory(), 1);
        EXPECT_FALSE(rows[2]->isDir());
        EXPECT_EQ(rows[2]->accessory(), 0);
        // Asked by selector, the way a table view asks its data source.
        EXPECT_EQ(objc::send(list, "tableView:numberOfRowsInSection:", list->tableView(), 0L).toInt(), 5);
        // The rows are the stored listing of the folder.
        EXPECT_EQ(stored->count(), 5u);
        // A row shows the entry: name, detail line, disclosure for folders.
        auto* cell = list->tableView()->cellForRowAtIndexPath(uikit::NSIndexPath::create(2, 0).get());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->textLabel()->text(), "a b.jpg");
        ASSERT_NE(cell->detailTextLabel(), nullptr);
        EXPECT_NE(cell->detailTextLabel()->text().find("500 bytes"), std::string::npos);
        auto* folderCell = list->tableView()->cellForRowAtIndexPath(uikit::NSIndexPath::create(1, 0).get());
        ASSERT_NE(folderCell, nullptr);
        EXPECT_EQ(folderCell->accessoryType(), 1);
    });
}

TEST_F(ListListingTest, RowsAndTapsReadTheStoredListingWithoutCopyingItIntoPlainRecords) {
    eachServicesPhotos([&](const Ref<BLCloudListController>& list, const Ref<NSArray>& stored) {
        // The listing must still be compact after the rows were built from it. It is checked again
        // after the tap, by which time the loop below has also read every record, so plain reading
        // must not expand it either.
        EXPECT_TRUE(stored->isCompact());
        std::vector<std::string> storedNames;
        for (std::size_t i = 0; i < stored->count(); ++i)
            storedNames.push_back(stored->objectAtIndex(i).as<NSArray>()->objectAtIndex(0).str());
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
        ASSERT_EQ(names.size(), static_cast<std::size_t>(kBigFolderSize));
        // Comparing each position catches missing, doubled and misplaced entries alike. The order
        // is numeric: f2 is followed by f3, where a comparison by characters would put f10 ahead
        // of f2.
        for (int i = 0; i < kBigFolderSize; ++i) ASSERT_EQ(names[i], "f" + std::to_string(i + 1)) << i;
    }
    // Box hands out such a folder in pages; the later ones were asked for.
    auto pages = requestsWhere([](const cloudemu::RequestRecord& r) {
        return r.path.rfind("/2.0/folders/", 0) == 0 && r.target.find("offset=") != std::string::npos;
    });
    // 2500 entries at 1000 a page leave two more pages after the first, from offsets 1000 and
    // 2000.
    EXPECT_GE(pages.size(), 2u);
}

TEST_F(ListListingTest, SubfolderIsListedByTheIdentifierTheParentListingGave) {
    // Dropbox, service 0, is left out because it addresses items by path; the next test covers
    // that.
    for (int service : {1, 2, 3}) {
        SCOPED_TRACE(bl::service[service].name);
        auto account = signedIn(service);
        auto root = open(service, account, "/");
        // Maps full paths to the service's identifiers. Listing the root must fill it for files as
        // well as folders.
        auto* fh = account->objectForKey("fh").as<NSDictionary>();
        ASSERT_NE(fh, nullptr);
        for (const char* path : {"/Photos", "/notes.txt", "/Big", "/Rev"})
            EXPECT_TRUE(fh->objectForKey(path).isString()) << path;
        const std::string id = fh->objectForKey("/Photos").str();
        // Emptied before the tap, so that the first request in the log is the one the subfolder's
        // list sends.
        emu_->clearRequests();
        tapRow(*root, "Photos");
        settle();
        auto reqs = emu_->requests();
        ASSERT_FALSE(reqs.empty());
        EXPECT_NE(reqs.front().target.find(id), std::string::npos) << reqs.front().target;
        auto* child = dynamic_cast<BLCloudListController*>(cloud->topViewController());
        ASSERT_NE(child, nullptr);
        // A nil filename asks for the folder's own identifier.
        EXPECT_EQ(objc::send(child, "identifierForFilename:", Value()).str(), id);
        // A path with no known identifier falls back to the root's.
        EXPECT_EQ(objc::send(child, "identifierForFilename:", "nowhere").str(), *bl::service[service].rootID);
    }
}

TEST_F(ListListingTest, DropboxItemsAreAddressedByEscapedPath) {
    // The account is empty and nothing is shown, so these answers can only come from the list's
    // own path.
    auto list = BLCloudListController::create(0, NSDictionary::create(), "/Photos");
    // The space becomes %20, while the slashes between the parts stay as they are.
    EXPECT_EQ(list->identifierForFilename(Value("a b.jpg")), "/Photos/a%20b.jpg");
    EXPECT_EQ(list->identifierForFilename(Value()), "/Photos");
}

TEST_F(ListListingTest, RequestsCarryTheAccountsBearerToken) {
    auto account = signedIn(1);
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value("http://127.0.0.1/"));
    // A value put there beforehand shows what adding does: the two values end up joined by a
    // comma.
    request->addValueForHTTPHeaderField("Bearer earlier", "Authorization");
    objc::send(BLCloudListController::create(1, account, "/"), "configureRequest:", request);
    // Added, not replaced.
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"),
              "Bearer earlier,Bearer " + account->objectForKey("token").str());
    open(1, account, "/");
    for (auto& r : emu_->requests()) EXPECT_EQ(r.authorization, "Bearer " + account->objectForKey("token").str());
}

TEST_F(ListListingTest, DropboxSendsTheStoredFolderHashAndAnUnchangedFolderStaysAsItIs) {
    auto account = signedIn(0);
    // Opened directly and not by way of the root, so exactly one request is expected.
    auto list = open(0, account, "/Photos");
    auto reqs = emu_->requests();
    ASSERT_EQ(reqs.size(), 1u);
    // With nothing stored yet the parameter is sent all the same, with an empty value.
    EXPECT_EQ(reqs[0].target, "/1/metadata/dropbox/Photos?hash=");
    auto* hashes = account->objectForKey("hash").as<NSDictionary>();
    ASSERT_NE(hashes, nullptr);
    const std::string hash = hashes->objectForKey("/Photos").str();
    ASSERT_FALSE(hash.empty());

    // A copy of the row vector, which keeps the old entries alive. Comparing them one by one below
    // then shows that the rows are the very same objects, not equal ones built anew.
    const auto rowsBefore = list->folderContents();
    emu_->clearRequests();
    list->refresh();
    settle();
    reqs = emu_->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/1/metadata/dropbox/Photos?hash=" + hash);
    // Not Modified: the reply brings no listing, so the rows have to come from what is already
    // there.
    EXPECT_EQ(reqs[0].status, 304);
    // As many stored records as rows: nothing is rebuilt.
    ASSERT_EQ(list->folderContents().size(), rowsBefore.size());
    for (std::size_t i = 0; i < rowsBefore.size(); ++i) EXPECT_EQ(list->folderContents()[i], rowsBefore[i]);
    EXPECT_TRUE(alerts().empty());

    // A fresh screen of the folder shows the stored listing.
    auto again = open(0, account, "/Photos");
    EXPECT_EQ(emu_->requests().back().status, 304);
    EXPECT_EQ(rowNames(*again), rowNames(*list));

    // A hash without a stored listing: the rows stay empty, without alert.
    auto forgetful = signedIn(0);
    auto onlyHash = NSDictionary::create();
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
        bool revisions;  // SkyDrive gives none: every cached copy stays
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(bl::service[c.service].name);
        auto list = openFolder(c.service, signedIn(c.service), "/Rev");
        ASSERT_TRUE(list);
        ASSERT_EQ(rowNames(*list), (std::vector<std::string>{"change.txt", "keep.txt"}));
        // Placed after the first listing, so only the refresh below can remove them. Their content
        // does not matter; the cached copies merely have to exist.
        putFile(list->cachePath() + "/change.txt");
        putFile(list->cachePath() + "/keep.txt");
        // Bytes of an unfinished download of the old version.
        const std::string partial = bl::BLCloudDownload::partialPathFor(list->cachePath() + "/change.txt");
        putFile(partial);
        // Changes only one of the two files, so keep.txt shows that the refresh does not simply
        // clear the folder's cache.
        std::ofstream(treeRoot_ + "/Rev/change.txt", std::ios::app) << "+";  // a new revision
        list->refresh();
        settle();
        EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"change.txt", "keep.txt"}));
        // Without revisions a list cannot tell that the file changed, so for SkyDrive both the
        // copy and the partial download are expected to remain.
        EXPECT_EQ(exists(list->cachePath() + "/change.txt"), !c.revisions);
        EXPECT_EQ(exists(partial), !c.revisions) << "no resume into a new version";
        EXPECT_TRUE(exists(list->cachePath() + "/keep.txt"));
    }
}

TEST_F(ListListingTest, ReplyAfterTheListLeftTheScreenStillStoresTheListing) {
    auto account = signedIn(0);
    auto root = open(0, account, "/");
    tapRow(*root, "Photos");
    // The run loop has not run since the tap, so the reply cannot have been handled yet. Settling
    // here would defeat the test.
    Ref<BLCloudListController> child(dynamic_cast<BLCloudListController*>(cloud->topViewController()));
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->isBusy());  // its listing is on the way
    cloud->popViewControllerAnimated(false);
    objc::WeakRef<BLCloudListController> gone(child.get());
    // Drops the last reference the test holds. With the list popped as well, only the pending
    // request can be keeping it alive.
    child.reset();
    ASSERT_TRUE(gone.lock()) << "the pending reply keeps the list";
    settle();
    auto stored = storedAt(account, "/Photos");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 5u);
    EXPECT_FALSE(gone.lock()) << "let go once the reply is handled";
}

TEST_F(ListListingTest, ErrorReplyShowsTheAlertAndKeepsRowsAndStoredListing) {
    auto account = signedIn(0);
    auto list = open(0, account, "/Photos");
    const auto names = rowNames(*list);
    auto stored = storedAt(account, "/Photos");
    // The count of 1 limits the fault to the next request for this folder, the one refresh()
    // sends.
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
    // A failed request must also end the busy state and enable the button again, or the user could
    // not try once more.
    EXPECT_FALSE(list->isBusy());
    EXPECT_TRUE(list->navigationItem()->rightBarButtonItem()->isEnabled());
}

}  // namespace
}  // namespace listtest

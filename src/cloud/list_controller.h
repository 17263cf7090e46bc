#pragma once
// A folder list: one folder of one cloud account as a table, its rows from
// the service's listing (kept in the account record between visits), a
// folder row opening the subfolder's list, and the selection of cached
// files handed to the cloud controller's action delegate.
//
// The cloud controller is reached as the list's navigation controller, by
// message: cacheRoot, dismissItem, infoItem, historyItem, actionDelegate,
// saveConfig, shouldAutorotateToInterfaceOrientation:,
// signInAgainToService:.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/cloud_download.h"
#include "cloud/cloud_entry.h"
#include "cloud/listing.h"
#include "foundation/collections.h"
#include "foundation/error.h"
#include "foundation/http/url_request.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controls/ui_search_bar.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/tables/ui_table_view.h"

namespace bl {

class BLListingReader;
class BLSearchReader;

class BLCloudListController : public uikit::UITableViewController {
public:
    BLCloudListController() : uikit::UITableViewController(uikit::UITableViewStylePlain) {}
    ~BLCloudListController() override;

    // `initWithService:account:path:`.
    static objc::Ref<BLCloudListController> create(long service, objc::Ref<foundation::NSDictionary> account,
                                                   std::string path);
    void initWithServiceAccountPath(long service, const objc::Ref<foundation::NSDictionary>& account,
                                    const std::string& path);

    // The toolbar under every screen of the browser: the cloud controller's
    // dismiss, info and history items, spread across it.
    static objc::Value browserToolbarItems(const objc::Value& cloudController);

    long service() const { return service_; }
    const objc::Ref<foundation::NSDictionary>& account() const { return account_; }
    const std::string& fullPath() const { return fullPath_; }
    // Empty until the view has loaded under a cloud controller with a cache.
    const std::string& cachePath() const { return cachePath_; }
    const std::vector<objc::Ref<BLCloudEntry>>& folderContents() const { return folderContents_; }
    // The selected rows: a file's name, or for a file that carries its id
    // (its name is not the only one of its kind in the folder) the name, a
    // NUL and the id.
    const std::set<std::string>& selectedNames() const { return selectedNames_; }
    uikit::UIBarButtonItem* doneItem() const { return doneItem_.get(); }
    uikit::UIBarButtonItem* refreshItem() const { return refreshItem_.get(); }
    bool isBusy() const { return isBusy_; }
    bool isRetry() const { return isRetry_; }
    // Without a network the list shows the folder's stored listing, its
    // header saying so ("Offline — updated DATE"); empty while the rows are
    // the service's last answer.
    const std::string& offlineMark() const { return offlineMark_; }
    bool isOffline() const { return !offlineMark_.empty(); }
    // Where the cached download of a listed name lies; none without a cache
    // folder. A file whose name is not the only one in the folder lies in a
    // folder of its id, under its own name all the same: it is handed on
    // with that name.
    std::optional<std::string> cacheFilePath(std::string_view name, std::string_view id = {}) const;
    std::optional<std::string> cacheFilePath(const BLCloudEntry& entry) const {
        return cacheFilePath(entry.displayName(), entry.identifier());
    }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;

    long tableViewNumberOfRowsInSection(const objc::Value& table, long section);
    objc::Ref<uikit::UITableViewCell> tableViewCellForRowAtIndexPath(const objc::Value& table,
                                                                     const objc::Ref<uikit::NSIndexPath>& path);
    void tableViewDidSelectRowAtIndexPath(const objc::Value& table, const objc::Ref<uikit::NSIndexPath>& path);
    // The offline mark over the rows, none while online.
    std::string tableViewTitleForHeaderInSection(const objc::Value& table, long section) const;

    // Rows and downloads. The GET request of a file's content, authorised;
    // none for a folder, or a file the service offers no content of.
    objc::Ref<foundation::NSMutableURLRequest> createContentRequest(const objc::Value& entry) const;
    // The visible cell of the row of that name, or none.
    uikit::UITableViewCell* cellForFilename(const std::string& name) const;

    // Shared links through the swipe-to-delete button, and previews.
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
        const objc::Value& table, const objc::Ref<uikit::NSIndexPath>& path) const;
    bool tableViewCanEditRowAtIndexPath(const objc::Value& table, const objc::Ref<uikit::NSIndexPath>& path) const;
    void tableViewCommitEditingStyleForRowAtIndexPath(const objc::Value& table, long style,
                                                      const objc::Ref<uikit::NSIndexPath>& path);
    void handlePreviewGesture(const objc::Value& recognizer);
    void loadRequestTitle(const objc::Value& request, const std::string& title);

    void updateRightBarButtonItem();
    void deselectAll();
    void selectItems();

    // Under a browser made for choosing a folder (list_choose_folder.cpp):
    // folder rows only, and "Save Here" in place of Refresh and Done, on
    // once the folder has been listed.
    bool choosesFolder() const;
    uikit::UIBarButtonItem* saveHereItem() const { return saveHereItem_.get(); }
    // Hands the open folder to the browser's action delegate.
    void saveHere();

    // The listing engine.
    void refresh();
    // The service's identifier of a listed name, or of this folder for nil;
    // none when the service gives ids and this one is not known.
    std::optional<std::string> identifierForFilename(const objc::Value& name) const;
    void configureRequest(const objc::Value& request) const;
    void updateContentsFromTo(const objc::Value& stored, const objc::Value& listing);

    // Renews the account's tokens and then runs `action`; false when that
    // cannot be tried (a renewal was just made, or there is no refresh
    // token) and the caller reports its failure itself.
    bool retry(std::function<void()> action);

    // Search, from the field at the top of the list: the service's own
    // search, its results shown in a list of their own.
    uikit::UISearchBar* searchBar() const { return searchBar_.get(); }
    void searchBarSearchButtonClicked(const objc::Value& bar);
    void search(const std::string& query);

    // Downloads arrive later; both are observed from creation.
    void downloadDidChange(const objc::Value& notification);
    void downloadDidFinish(const objc::Value& notification);

private:
    // What a request went out with: the access token, and how many token
    // refreshes had ended by then.
    struct SentWith {
        std::string token;
        std::uint64_t refreshesEnded = 0;
    };
    SentWith sentWith() const;

    void showNoContentAlert(const std::string& name) const;
    // Offline: a file that was never downloaded cannot be had now.
    void showNeedsConnection(const std::string& name) const;
    // A listing that failed for want of a network, of a folder listed
    // before: its stored rows under the offline mark. False when the
    // failure is another one, or nothing is stored.
    bool showStoredListing(long status, const foundation::NSError* error);
    void clearOfflineMark();
    BLDownloadChecksum listedChecksum(const BLCloudEntry& entry) const;
    // The service's identifier of a row's item: its own id where it carries one.
    // None when the item's id is not known: no other id stands in for it.
    std::optional<std::string> identifierOf(const BLCloudEntry& entry) const;
    static std::string selectionKey(const BLCloudEntry& entry);
    // The selection key of a download's row in this list, or none for
    // another list's download.
    std::optional<std::string> ownDownloadKey(const BLCloudDownload& download) const;
    uikit::UITableViewCell* cellForCachePath(const std::string& path) const;
    void linkReplied(long status, const std::string& body, const foundation::NSError* error, const objc::Value& table,
                     long style, const objc::Ref<uikit::NSIndexPath>& path, const SentWith& sent);
    static bool hasService(long service);
    objc::Value cloudController() const;
    std::string accountToken() const;
    void sendListing(const std::string& folder);
    void sendPage(const std::shared_ptr<BLListingReader>& reader, const std::string& address);
    void listingReplied(long status, const std::string& body, const foundation::NSError* error, BLListingReader& reader,
                        const SentWith& sent);
    bool listingWanted();
    void ancestorListed(BLListingReader& reader);
    void folderNotFound();
    void showParent();
    void showNotice(const std::string& title, const std::string& message) const;
    bool retryRefused(const std::function<void()>& action, const SentWith& sent);
    // A request refused or left without an answer (status 0 or 401): a
    // refresh and `again` when the credentials were refused, else the alert.
    // True when the failure was dealt with.
    bool replyFailed(long status, const std::string& body, const foundation::NSError* error,
                     const std::function<void()>& again, const SentWith& sent);
    void offerSignIn(long status, const std::string& body);
    void tokensRenewed(const objc::Ref<foundation::NSDictionary>& tokens);
    void reportRefusedRefresh(long status, const std::string& body);
    void removeCachedFiles(const std::vector<std::string>& names, const std::vector<NamedID>& withIDs = {});
    void rebuildRows(const foundation::NSArray* listing);
    void reloadTable();
    struct SearchPlacing;
    void installSearchBar();
    void sendSearchPage(const std::shared_ptr<BLSearchReader>& reader, const std::string& address);
    void searchReplied(long status, const std::string& body, const foundation::NSError* error,
                       const std::shared_ptr<BLSearchReader>& reader, const SentWith& sent);
    void placeResults(const std::shared_ptr<SearchPlacing>& placing);
    void showResults(SearchPlacing& placing);
    void setRowHighlighted(uikit::UITableViewCell* cell, bool on) const;
    // Under a browser choosing a folder: drops the file rows and sets the
    // "Save Here" item by the rows now known.
    void keepFoldersOnly();
    void showSaveHereItem();

    objc::Ref<foundation::NSDictionary> account_;
    std::string cachePath_;
    std::vector<objc::Ref<BLCloudEntry>> folderContents_;
    std::set<std::string> selectedNames_;
    objc::Ref<uikit::UIColor> highlightColor_;
    objc::Ref<uikit::UIBarButtonItem> doneItem_;
    objc::Ref<uikit::UIBarButtonItem> refreshItem_;
    objc::Ref<uikit::UIBarButtonItem> saveHereItem_;
    objc::Ref<uikit::UISearchBar> searchBar_;
    bool isBusy_ = false;
    bool isRetry_ = false;
    long service_ = 0;
    std::string fullPath_;
    std::string offlineMark_;
    bool askingRotation_ = false;
    bool shownOnStack_ = false;  // has been on a navigation stack
};

// Registers BLCloudListController and BLCloudEntry with the runtime.
void registerCloudListClasses();

}  // namespace bl

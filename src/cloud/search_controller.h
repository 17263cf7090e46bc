#pragma once
// The results of a search in a cloud account: rows like a folder list's,
// whose detail line names the folder each lies in. A file downloads into
// the cache folder of its own folder, as if that folder had been opened; a
// folder opens in its place in the account; Done hands the selected files
// on as a folder list does. An empty search says so in a row.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/cloud_download.h"
#include "cloud/cloud_entry.h"
#include "cloud/cloud_search.h"
#include "foundation/http/url_request.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/tables/ui_table_view.h"

namespace bl {

class BLCloudSearchController : public uikit::UITableViewController {
public:
    BLCloudSearchController() : uikit::UITableViewController(uikit::UITableViewStylePlain) {}
    ~BLCloudSearchController() override;

    static objc::Ref<BLCloudSearchController> create(long service, objc::Ref<foundation::NSDictionary> account,
                                                     std::string query, std::vector<BLSearchResult> results);

    const std::string& query() const { return query_; }
    std::size_t resultCount() const { return results_.size(); }
    // Where a result's file is cached; none without a cache root.
    std::optional<std::string> cachePathOf(std::size_t row) const;
    const std::set<std::string>& selectedPaths() const { return selected_; }

    void viewDidLoad() override;
    long tableViewNumberOfRowsInSection(const objc::Value& table, long section);
    objc::Ref<uikit::UITableViewCell> tableViewCellForRowAtIndexPath(const objc::Value& table,
                                                                     const objc::Ref<uikit::NSIndexPath>& path);
    void tableViewDidSelectRowAtIndexPath(const objc::Value& table, const objc::Ref<uikit::NSIndexPath>& path);
    void selectItems();
    void downloadDidFinish(const objc::Value& notification);

private:
    objc::Value cloudController() const;
    objc::Ref<foundation::NSMutableURLRequest> contentRequest(std::size_t row) const;
    BLDownloadChecksum checksumOf(std::size_t row) const;
    uikit::UITableViewCell* cellOfRow(std::size_t row) const;
    void updateRightBarButtonItem();

    long service_ = 0;
    objc::Ref<foundation::NSDictionary> account_;
    std::string query_;
    std::vector<BLSearchResult> results_;
    std::vector<objc::Ref<BLCloudEntry>> entries_;
    std::set<std::string> selected_;  // cache paths
    objc::Ref<uikit::UIBarButtonItem> doneItem_;
    objc::Ref<uikit::UIColor> highlightColor_;
};

void registerCloudSearchClass();

}  // namespace bl

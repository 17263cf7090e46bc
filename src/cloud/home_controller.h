#pragma once
// The accounts list: one section per service with its signed-in accounts
// and a last row that adds an account. The rows are read live from the
// cloud controller's four account arrays.
#include <array>
#include <string>

#include "cloud/service_count.h"
#include "foundation/collections.h"
#include "uikit/tables/ui_table_view.h"

namespace bl {

class BLCloudHomeController : public uikit::UITableViewController {
public:
    using Accounts = std::array<objc::Ref<foundation::NSArray>, kServiceCount>;

    BLCloudHomeController() = default;
    static objc::Ref<BLCloudHomeController> create(const Accounts& accounts);
    void initWithAccounts(const Accounts& accounts);

    void viewDidLoad() override;
    long numberOfSectionsInTableView(const objc::Value& table);
    std::string tableViewTitleForHeaderInSection(const objc::Value& table, long section);
    long tableViewNumberOfRowsInSection(const objc::Value& table, long section);
    objc::Value tableViewCellForRowAtIndexPath(const objc::Value& table, const objc::Value& indexPath);
    void tableViewDidSelectRowAtIndexPath(const objc::Value& table, const objc::Value& indexPath);
    bool tableViewCanEditRowAtIndexPath(const objc::Value& table, const objc::Value& indexPath);
    void tableViewCommitEditingStyleForRowAtIndexPath(const objc::Value& table, long style,
                                                      const objc::Value& indexPath);

private:
    long accountCount(long section) const;

    Accounts accounts_;
    std::string sAddAccount_;
};

void registerCloudHomeControllerClass();

}  // namespace bl

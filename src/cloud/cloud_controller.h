#pragma once
// The cloud browser as a whole: a navigation controller over the accounts
// list or the open account's folder lists. It owns the loaded configuration
// for as long as it lives, the toolbar items that every folder list shows,
// the history panel of bookmarked folders and the account sheet, and it
// receives every token answer.
#include <array>
#include <optional>
#include <string>

#include "cloud/account_store.h"
#include "cloud/service_count.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/tables/ui_table_view.h"

namespace bl {

class BLCloudController : public uikit::UINavigationController {
public:
    BLCloudController();
    // `initForChoosingFolder`: the same browser, whose folder lists show
    // folders only and offer "Save Here"; the open folder goes to the action
    // delegate through `cloudController:didChooseFolder:` (folder_choice.h).
    static objc::Ref<BLCloudController> createForChoosingFolder();
    void initForChoosingFolder() { choosingFolder_ = true; }
    bool isChoosingFolder() const { return choosingFolder_; }
    // The account that the browser opens when its view loads, in place of
    // the one open last; the accounts list when there is no such account.
    void setAccountToOpen(long service, unsigned long index) { accountToOpen_ = {service, index}; }
    // Saves the configuration: the browser has closed.
    ~BLCloudController() override;

    void viewDidLoad() override;
    // The browser has closed (or something covers it): what it knows is
    // written now rather than only when it is freed, which a shared popover
    // may put off until the next one.
    void viewDidDisappear(bool animated) override;
    void navigateToPathAnimated(const objc::Value& path, bool animated);
    void dismiss();
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;

    // --- the history panel ---
    void presentHistory(const objc::Value& sender);
    void dismissHistory();
    void addCurrentPathToHistory();
    void clearHistory();
    void handleDismissHistoryGesture(const objc::Value& recognizer);
    long tableViewNumberOfRowsInSection(const objc::Value& table, long section);
    objc::Value tableViewCellForRowAtIndexPath(const objc::Value& table, const objc::Value& indexPath);
    void tableViewDidSelectRowAtIndexPath(const objc::Value& table, const objc::Value& indexPath);
    bool tableViewCanEditRowAtIndexPath(const objc::Value& table, const objc::Value& indexPath);
    void tableViewCommitEditingStyleForRowAtIndexPath(const objc::Value& table, long style,
                                                      const objc::Value& indexPath);
    bool isHistoryShown() const { return historyView_ != nullptr; }

    // --- the account sheet and the bar ---
    void showInfo(const objc::Value& sender);
    void actionSheetDidDismissWithButtonIndex(const objc::Value& sheet, long index);
    void handleBarGesture(const objc::Value& recognizer);

    // --- the configuration ---
    void saveConfig();
    void serviceLoadAccountAtIndexAnimated(long service, unsigned long index, bool animated);
    void serviceRemoveAccountAtIndex(long service, unsigned long index);
    objc::Value cacheRoot() const;
    // The full path of the deepest folder list on the stack, or "/".
    std::string currentPath() const;
    BLAccountStore& store() { return store_; }

    // --- sign-in ---
    void serviceSaveTokens(long service, const objc::Value& tokens);
    // The token answer of a sign-in page: always identified through the
    // account information, so that a sign-in never renews another account.
    void receiveSignInTokens(long service, const objc::Value& tokens, objc::Object* signInPage);
    // Opens the sign-in page of a service to renew the open account after
    // its tokens were refused and could not be renewed. Whoever signs in
    // there is identified afresh: another user becomes another account.
    void signInAgainToService(long service);

    objc::Value actionDelegate() const { return objc::Value(actionDelegate_.lock()); }
    void setActionDelegate(const objc::Value& d) { actionDelegate_ = d.object(); }
    objc::Value dismissItem() const { return objc::Value(dismissItem_); }
    objc::Value infoItem() const { return objc::Value(infoItem_); }
    objc::Value historyItem() const { return objc::Value(historyItem_); }
    uikit::UITableView* historyTable() const { return historyTable_.get(); }

private:
    std::array<objc::Ref<foundation::NSArray>, kServiceCount> accountArrays() const;
    void showAccountsList();
    void leaveAccount();
    void requestAccountInformation(long service, const std::string& access, const objc::Value& refresh,
                                   objc::Object* signInPage);
    void mergeAccount(long service, const objc::Ref<foundation::NSDictionary>& record);

    BLAccountStore store_;
    objc::WeakRef<objc::Object> actionDelegate_;
    objc::Ref<uikit::UIView> dimmingView_;
    objc::Ref<uikit::UIView> historyView_;
    objc::Ref<uikit::UITableView> historyTable_;
    objc::Ref<uikit::UIBarButtonItem> dismissItem_;
    objc::Ref<uikit::UIBarButtonItem> infoItem_;
    objc::Ref<uikit::UIBarButtonItem> historyItem_;
    bool loaded_ = false;
    bool choosingFolder_ = false;
    std::optional<std::pair<long, unsigned long>> accountToOpen_;
};

// The history row of a path: its last component as the title, the rest as
// the subtitle; the root shows "/" in both.
std::pair<std::string, std::string> historyRowTexts(const std::string& path);

void registerCloudControllerClass();

}  // namespace bl

/*
 * Lists the accounts of each service in a grouped table and hands the user's choices to the
 * navigation controller. The section number is the service number and indexes accounts_,
 * bl::service and bl::client alike. Within a section, rows below accountCount are accounts and the
 * one after them adds an account. Opening and removing are sent to the navigation controller as
 * messages; this list never alters the arrays itself.
 */
#include "cloud/home_controller.h"

#include "cloud/cloud_words.h"
#include "cloud/service.h"
#include "cloud/web_controller.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controllers/ui_navigation_controller.h"

namespace bl {

using objc::Ref;
using objc::Value;
using uikit::NSIndexPath;

namespace {

// Sections are signed but become size_t when used as an index, so -1 would turn into a huge one
// without this test.
bool validSection(long section) { return section >= 0 && section < kServiceCount; }

// Sign-in cannot work without the service's client strings; saying so beats
// a service page that refuses an unknown client.
void showMissingClient(long service) {
    // `service` indexes the table unchecked; the selection handler has validated it before
    // calling.
    auto alert = uikit::UIAlertView::create(
        bl::service[static_cast<std::size_t>(service)].name,
        "No client id and secret are set for " + bl::service[static_cast<std::size_t>(service)].name +
            " in the start-up settings, so accounts of this service cannot be added.",
        Value(), localizedWord(WordSource::UIKit, "Cancel"));
    alert->show();
}

}  // namespace

Ref<BLCloudHomeController> BLCloudHomeController::create(const Accounts& accounts) {
    auto c = objc::make<BLCloudHomeController>();
    c->initWithAccounts(accounts);
    return c;
}

void BLCloudHomeController::initWithAccounts(const Accounts& accounts) {
    initWithStyle(uikit::UITableViewStyleGrouped);
    // Copies the references and not the arrays behind them, so changes made to those arrays show
    // in the rows.
    accounts_ = accounts;
    sAddAccount_ = localizedWord(WordSource::AccountSettings, "ADD_ACCOUNT");
    setTitle(localizedWord(WordSource::AccountSettings, "ACCOUNTS"));
    setHidesBottomBarWhenPushed(true);
}

void BLCloudHomeController::viewDidLoad() {
    auto* nav = navigationController();
    // A Cancel button needs a navigation controller to send "dismiss" to, and a popover is closed
    // by tapping outside it.
    if (!nav || popoverController()) return;
    auto cancel = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemCancel, Value(nav), "dismiss");
    navigationItem()->setLeftBarButtonItem(cancel);
}

long BLCloudHomeController::accountCount(long section) const {
    // A service whose array is null counts as having no accounts, so its section still shows the
    // row that adds one.
    if (!validSection(section) || !accounts_[static_cast<std::size_t>(section)]) return 0;
    return static_cast<long>(accounts_[static_cast<std::size_t>(section)]->count());
}

long BLCloudHomeController::numberOfSectionsInTableView(const Value&) { return kServiceCount; }

std::string BLCloudHomeController::tableViewTitleForHeaderInSection(const Value&, long section) {
    return validSection(section) ? bl::service[static_cast<std::size_t>(section)].name : std::string();
}

long BLCloudHomeController::tableViewNumberOfRowsInSection(const Value&, long section) {
    // The extra row is the one that adds an account: with two accounts there are three rows, and
    // row 2 adds.
    return accountCount(section) + 1;
}

Value BLCloudHomeController::tableViewCellForRowAtIndexPath(const Value& table, const Value& indexPath) {
    auto* tv = table.as<uikit::UITableView>();
    auto* ip = indexPath.as<NSIndexPath>();
    if (!tv || !ip) return Value();
    long n = accountCount(ip->section());
    if (ip->row() < n) {
        // The two kinds of row use separate identifiers, so a recycled subtitle cell never turns
        // up as the add row, nor the other way round.
        Ref<uikit::UITableViewCell> cell = tv->dequeueReusableCellWithIdentifier("EntryCell");
        if (!cell) cell = uikit::UITableViewCell::create(uikit::UITableViewCellStyleSubtitle, "EntryCell");
        auto* record = accounts_[static_cast<std::size_t>(ip->section())]
                           ->objectAtIndex(static_cast<std::size_t>(ip->row()))
                           .as<foundation::NSDictionary>();
        // Both labels are set every time because a recycled cell still holds another account's
        // text. An entry that is not a dictionary gives blank labels.
        cell->textLabel()->setText(record ? record->objectForKey("uname").str() : std::string());
        cell->detailTextLabel()->setText(record ? record->objectForKey("user").str() : std::string());
        return Value(cell);
    }
    // A recycled add cell needs no changes, as its text and arrow are the same in every section.
    if (Ref<uikit::UITableViewCell> reused = tv->dequeueReusableCellWithIdentifier("OtherCell")) return Value(reused);
    auto cell = uikit::UITableViewCell::create(uikit::UITableViewCellStyleDefault, "OtherCell");
    cell->setAccessoryType(uikit::UITableViewCellAccessoryDisclosureIndicator);
    cell->textLabel()->setText(sAddAccount_);
    return Value(cell);
}

void BLCloudHomeController::tableViewDidSelectRowAtIndexPath(const Value&, const Value& indexPath) {
    auto* ip = indexPath.as<NSIndexPath>();
    auto* nav = navigationController();
    // The section is checked here because bl::client is indexed with it further down.
    if (!ip || !nav || !validSection(ip->section())) return;
    Ref<BLCloudHomeController> keep(this);  // opening an account replaces this list
    if (ip->row() < accountCount(ip->section())) {
        objc::send(nav, "service:loadAccountAtIndex:animated:", ip->section(), static_cast<unsigned long>(ip->row()),
                   true);
        return;
    }
    // The add row stays in this list whether the alert or the sign-in page comes next, so its
    // highlight is removed first.
    if (auto* table = tableView()) table->deselectRowAtIndexPathAnimated(ip, true);
    // Checked before the web page is created, so a service without a client id ends in the alert
    // and nothing is pushed.
    if (bl::client[static_cast<std::size_t>(ip->section())].clientID.empty()) {
        showMissingClient(ip->section());
        return;
    }
    nav->pushViewControllerAnimated(BLCloudWebController::createWithService(ip->section()), true);
}

bool BLCloudHomeController::tableViewCanEditRowAtIndexPath(const Value&, const Value& indexPath) {
    auto* ip = indexPath.as<NSIndexPath>();
    // Leaves the add row, whose index equals the count, without a delete control.
    return ip && ip->row() < accountCount(ip->section());
}

void BLCloudHomeController::tableViewCommitEditingStyleForRowAtIndexPath(const Value& table, long style,
                                                                         const Value& indexPath) {
    auto* ip = indexPath.as<NSIndexPath>();
    auto* nav = navigationController();
    if (style != uikit::UITableViewCellEditingStyleDelete || !ip || !nav) return;
    // Stops a delete aimed at the add row or at an account no longer there, before its index is
    // sent on.
    if (ip->row() >= accountCount(ip->section())) return;
    // The account has to go before its row does: a table view checks that the row count it asks
    // for after a deletion fits the rows removed. With three accounts it had 4 rows and must now
    // be told 3.
    objc::send(nav, "service:removeAccountAtIndex:", ip->section(), static_cast<unsigned long>(ip->row()));
    if (auto* tv = table.as<uikit::UITableView>())
        tv->deleteRowsAtIndexPathsWithRowAnimation(Value(foundation::NSArray::create({indexPath})),
                                                   uikit::UITableViewRowAnimationMiddle);
}

void registerCloudHomeControllerClass() {
    using H = BLCloudHomeController;
    // The table calls these methods by selector, so each string must keep its exact spelling, with
    // one colon for every argument the method takes.
    objc::ClassBuilder<H>("BLCloudHomeController", "UITableViewController")
        .method<&H::viewDidLoad>("viewDidLoad")
        .method<&H::numberOfSectionsInTableView>("numberOfSectionsInTableView:")
        .method<&H::tableViewTitleForHeaderInSection>("tableView:titleForHeaderInSection:")
        .method<&H::tableViewNumberOfRowsInSection>("tableView:numberOfRowsInSection:")
        .method<&H::tableViewCellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:")
        .method<&H::tableViewDidSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:")
        .method<&H::tableViewCanEditRowAtIndexPath>("tableView:canEditRowAtIndexPath:")
        .method<&H::tableViewCommitEditingStyleForRowAtIndexPath>("tableView:commitEditingStyle:forRowAtIndexPath:");
}

}  // namespace bl

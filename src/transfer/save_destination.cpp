/*
 * Lets the user send attachments to the device or to a folder of a cloud account.
 * offerSaveDestinations builds a sheet with the device first and the signed-in accounts after it,
 * and makes a BLSaveDestinations its delegate. That object either runs the device callback or
 * presents the cloud browser on the chosen account; when the browser reports a folder, it reads
 * the viewer's attachments and starts the cloud save. The viewer holds the delegate, which refers
 * back to it only weakly.
 */
#include "transfer/save_destination.h"

#include "cloud/cloud_controller.h"
#include "cloud/cloud_words.h"
#include "cloud/folder_choice.h"
#include "compose/present_controller.h"
#include "objc/class_builder.h"
#include "transfer/save_to_cloud.h"
#include "transfer/send_as_link.h"
#include "uikit/alerts/ui_alerts.h"

namespace bl {

using objc::Ref;
using objc::Value;

namespace {

// Only the address counts, as the key of the associated object; the value is not read.
constexpr char kDestinationsKey = 0;

std::vector<Value> itemsOf(const Value& array) {
    if (auto* a = array.as<foundation::NSArray>()) return a->items();
    return {};
}

// A signed-in account as the sheet offers it, and where it lies in the
// configuration.
struct BLSaveAccount {
    std::string title;
    long service = -1;
    unsigned long index = 0;
};

// The accounts that links are sent through: the same buttons here.
std::vector<BLSaveAccount> signedInAccounts() {
    LinkAccounts found = loadLinkAccounts();
    std::vector<BLSaveAccount> out;
    for (const LinkAccount& a : found.accounts) {
        Ref<foundation::NSArray> records = found.store->accounts(a.service);
        const std::size_t n = records ? records->count() : 0;
        // The cloud browser is given a service and an index, not a record, so the record's place
        // is found by identity: the second record of a service gives index 1. An account whose
        // record is not in the list gets no button.
        for (std::size_t i = 0; i < n; ++i)
            if (records->objectAtIndex(i).object() == a.record.get()) out.push_back({a.title, a.service, i});
    }
    return out;
}

// The sheet's delegate, then the cloud browser's action delegate. The
// viewer keeps the one of its last long press.
class BLSaveDestinations : public objc::NSObject {
public:
    // Weak because the viewer holds this object; a strong reference would form a cycle that keeps
    // both alive.
    objc::WeakRef<objc::Object> viewer;
    Ref<objc::Object> anchor;
    std::function<void()> onDevice;
    std::vector<BLSaveAccount> accounts;

    void actionSheetDidDismissWithButtonIndex(const Value& sheetValue, long index) {
        auto* sheet = sheetValue.as<uikit::UIActionSheet>();
        if (!sheet || index < 0 || index == sheet->cancelButtonIndex()) return;
        if (index == 0) {
            if (onDevice) onDevice();
            return;
        }
        // Button 0 is the device, so button 2 stands for accounts[1].
        const auto at = static_cast<std::size_t>(index - 1);
        if (at >= accounts.size()) return;
        auto browser = BLCloudController::createForChoosingFolder();
        browser->setAccountToOpen(accounts[at].service, accounts[at].index);
        browser->setActionDelegate(Value(this));
        BLPresentController(browser.get(), anchor.get(), objc::send(anchor, "bounds").rect());
    }

    void cloudControllerDidChooseFolder(const Value& controller, const Value& choiceValue) {
        Ref<BLFolderChoice> choice(choiceValue.as<BLFolderChoice>());
        Ref<objc::Object> browser(controller.object());
        // Browser and viewer are both held strongly before the dismissal, so they last to the end
        // of this method. If the viewer has already gone, the browser is still dismissed but
        // nothing is saved.
        Ref<objc::Object> shown = viewer.lock();
        objc::send(browser, "dismiss");
        if (!choice || !shown) return;
        // The host's list as it is now, on the main thread: the save owns
        // its copy.
        std::vector<Value> attachments = itemsOf(objc::send(objc::send(shown, "messageViewingContext"), "attachments"));
        // A refresh during the uploads is stored as the browser stores one.
        BLCloudSave::start(std::move(attachments), std::move(choice), [browser] { objc::send(browser, "saveConfig"); });
    }
};

void registerDestinationsClass() {
    // The static's initialiser runs once, so later offers do not register the class again.
    static const bool registered = [] {
        using D = BLSaveDestinations;
        objc::ClassBuilder<D>("BLSaveDestinations", "NSObject")
            .method<&D::actionSheetDidDismissWithButtonIndex>("actionSheet:didDismissWithButtonIndex:")
            .method<&D::cloudControllerDidChooseFolder>(kDidChooseFolderSelector);
        return true;
    }();
    (void)registered;
}

}  // namespace

bool offerSaveDestinations(objc::Object* viewer, objc::Object* anchorView, const std::string& title,
                           std::function<void()> onDevice) {
    std::vector<BLSaveAccount> accounts = signedInAccounts();
    if (accounts.empty() || !viewer || !anchorView) return false;
    registerDestinationsClass();
    auto destinations = objc::make<BLSaveDestinations>();
    destinations->viewer = viewer;
    destinations->anchor = Ref<objc::Object>(anchorView);
    destinations->onDevice = std::move(onDevice);
    // The device's title goes in first, which puts account i at button i + 1; the delegate's index
    // arithmetic depends on this order. The titles are copied before `accounts` is moved into the
    // delegate.
    std::vector<std::string> buttons{kOnThisDeviceTitle};
    for (const BLSaveAccount& a : accounts) buttons.push_back(a.title);
    destinations->accounts = std::move(accounts);
    // This association keeps the delegate alive after the function returns, while the sheet and
    // then the browser report to it.
    objc::objc_setAssociatedObject(viewer, &kDestinationsKey, Value(destinations));
    auto sheet = uikit::UIActionSheet::create(title, Value(destinations), localizedWord(WordSource::UIKit, "Cancel"),
                                              "", buttons);
    // An anchor that is not a UIView cannot show the sheet. The false returned then makes the long
    // press open the device's browser itself, with its own copy of the callback.
    auto* view = dynamic_cast<uikit::UIView*>(anchorView);
    if (view) sheet->showFromRectInViewAnimated(view->bounds(), view, true);
    return view != nullptr;
}

}  // namespace bl

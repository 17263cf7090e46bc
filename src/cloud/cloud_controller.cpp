/*
 * Turns the state of the account store into a navigation stack and reads it back. With no account
 * open the stack starts at the accounts list; opening one makes the store load it first, after
 * which its path becomes one folder list per component. The open path is not kept in a field:
 * saving and leaving take it from the deepest folder list on the stack. Nothing is saved until the
 * configuration has been loaded. Buttons, gestures and sheets call back through the selectors
 * registered at the end.
 */
#include "cloud/cloud_controller.h"

#include <cstdlib>

#include "cloud/cloud_words.h"
#include "cloud/home_controller.h"
#include "cloud/list_controller.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controls/ui_control.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/popover/ui_popover_controller.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

namespace {

constexpr unsigned long kTouchUpInside = 64;

// The class is looked up by name at each call, so before the list classes are registered the
// answer is simply false. A null controller gives false too.
bool isFolderList(const objc::Object* vc) {
    objc::Class* list = objc::objc_getClass("BLCloudListController");
    return vc && list && objc::object_getClass(vc)->isSubclassOf(list);
}

// A folder list that shows a folder of that account: only those are reused,
// so that another account never inherits the lists (and rows) of the one
// that was open.
bool isFolderListOf(objc::Object* vc, long service, const NSDictionary* account) {
    if (!isFolderList(vc)) return false;
    auto* list = dynamic_cast<BLCloudListController*>(vc);
    // Accounts are compared by address, not by content: once the store holds a new dictionary for
    // the account, even an equal one, the old lists no longer match and are built afresh.
    return list && list->service() == service && list->account().get() == account;
}

// Asks by message, so the object must answer fullPath; callers check it with isFolderList or
// isFolderListOf first.
std::string fullPathOf(objc::Object* list) { return objc::send(list, "fullPath").str(); }

// Goes through the runtime, as an Objective-C caller would. The result may be null, which
// navigateToPathAnimated allows for by dropping null entries before it sets the stack.
Ref<uikit::UIViewController> newFolderList(long service, const Ref<NSDictionary>& account, const std::string& path) {
    Value list = objc::send(objc::sendClass("BLCloudListController", "alloc"), "initWithService:account:path:", service,
                            account, path);
    return list.ref<uikit::UIViewController>();
}

// True once the process has begun to exit. A browser still open then is
// freed among the process's static objects, after the ones that writing the
// file needs; what it knew was saved when it last changed.
bool& processExiting() {
    // A plain bool has no destructor, so it can still be read while static objects are being
    // destroyed.
    static bool exiting = false;
    return exiting;
}

void noteProcessExit() {
    // Exit handlers and static destructors run in reverse order of registration, so the flag is
    // set before any static object completed earlier than the first browser is destroyed. The
    // static initializer registers the handler once, however many browsers are made.
    static const bool registered = [] { return std::atexit([] { processExiting() = true; }) == 0; }();
    (void)registered;
}

}  // namespace

BLCloudController::BLCloudController() { noteProcessExit(); }

Ref<BLCloudController> BLCloudController::createForChoosingFolder() {
    auto controller = objc::make<BLCloudController>();
    controller->initForChoosingFolder();
    return controller;
}

BLCloudController::~BLCloudController() {
    // A browser whose view never loaded has read no configuration and has no folder lists, so
    // there is nothing of its own to write.
    if (loaded_ && !processExiting()) store_.saveConfig(currentPath());
}

void BLCloudController::viewDidLoad() {
    // Inside a popover there is no Cancel button, and dismissItem_ stays null. The bar items are
    // made before the stack is filled below, because the folder lists show them.
    if (!popoverController())
        dismissItem_ = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemCancel, Value(this), "dismiss");
    auto info = uikit::UIButton::buttonWithType(uikit::UIButtonTypeInfoLight);
    info->addTargetActionForControlEvents(Value(this), objc::sel_registerName("showInfo:"), kTouchUpInside);
    infoItem_ = uikit::UIBarButtonItem::createCustomView(info);
    historyItem_ = uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemBookmarks, Value(this),
                                                        "presentHistory:");
    historyItem_->setStyle(uikit::UIBarButtonItemStyleBordered);
    setToolbarHidden(false);
    auto press = uikit::UILongPressGestureRecognizer::create(Value(this), "handleBarGesture:");
    // The press must not take the touch away from the bar: handleBarGesture asks whether the back
    // button is still held when the press is recognized.
    press->setCancelsTouchesInView(false);
    navigationBar()->addGestureRecognizer(press);

    auto open = store_.loadConfig();
    loaded_ = true;
    if (accountToOpen_) {
        Ref<NSArray> accounts = store_.accounts(accountToOpen_->first);
        // A requested account replaces the stored choice even when it does not exist: with two
        // accounts, index 2 fails the test 2 < 2 and the accounts list opens, not the account open
        // last.
        open = accounts && accountToOpen_->second < accounts->count() ? accountToOpen_ : std::nullopt;
    }
    if (open) serviceLoadAccountAtIndexAnimated(open->first, open->second, false);
    else showAccountsList();
}

void BLCloudController::viewDidDisappear(bool animated) {
    uikit::UINavigationController::viewDidDisappear(animated);
    saveConfig();
}

std::array<Ref<NSArray>, kServiceCount> BLCloudController::accountArrays() const {
    std::array<Ref<NSArray>, kServiceCount> out;
    // The position in the array is the service number, so an entry stays in place even when the
    // store has no accounts for that service.
    for (long s = 0; s < kServiceCount; ++s) out[static_cast<std::size_t>(s)] = store_.accounts(s);
    return out;
}

void BLCloudController::showAccountsList() { setStack({BLCloudHomeController::create(accountArrays())}, false); }

// Needs an account open in the store, whose service and dictionary it reads. It walks the path
// from the root, adding one list per component: "/Photos/Trips" gives three lists, for the root,
// Photos and Trips. Lists already on the stack are kept as long as they match, so their rows
// survive; an empty text leaves the root list alone.
void BLCloudController::navigateToPathAnimated(const Value& path, bool animated) {
    long service = store_.config()->objectForKey("cz").toInt();
    const Ref<NSDictionary>& account = store_.account();
    std::vector<Ref<uikit::UIViewController>> next;
    std::vector<Ref<uikit::UIViewController>> candidates;
    const auto& old = stack();
    // Without a root list of this same account there are no candidates, and every list below is
    // new.
    if (!old.empty() && isFolderListOf(old.front().get(), service, account.get())) {
        next.push_back(old.front());
        candidates.assign(old.begin() + 1, old.end());
    } else {
        next.push_back(newFolderList(service, account, "/"));
    }
    std::string accumulated = "/";
    std::size_t reuse = 0;
    bool reusing = true;
    const std::string& text = path.str();
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t slash = text.find('/', pos);
        std::string component = text.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        // After the last component the position moves one past the end, which stops the loop. A
        // trailing slash gives one more, empty component, and the next line skips it, as it does
        // for doubled slashes.
        pos = slash == std::string::npos ? text.size() + 1 : slash + 1;
        if (component.empty() || component == ".") continue;
        accumulated = itemPath(accumulated, component);
        // Reuse ends at the first mismatch. With "/", "/A" and "/A/B" on the stack and "/A/C"
        // asked for, "/A" is kept, "/A/B" does not match, and from there on each list is new,
        // since deeper ones belong to another branch.
        if (reusing && reuse < candidates.size()) {
            Ref<uikit::UIViewController> candidate = candidates[reuse++];
            if (isFolderListOf(candidate.get(), service, account.get()) && fullPathOf(candidate.get()) == accumulated) {
                next.push_back(candidate);
                continue;
            }
        }
        reusing = false;
        next.push_back(newFolderList(service, account, accumulated));
    }
    std::erase(next, nullptr);
    setStack(std::move(next), animated);
}

std::string BLCloudController::currentPath() const {
    const auto& s = stack();
    // Searched from the top down, so a page of another kind above the folder lists does not hide
    // the open folder.
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if (isFolderList(it->get())) return fullPathOf(it->get());
    return "/";
}

void BLCloudController::dismiss() {
    if (auto* popover = popoverController()) {
        popover->dismissPopoverAnimated(true);
        return;
    }
    dismissViewControllerAnimatedCompletion(true);
}

bool BLCloudController::shouldAutorotateToInterfaceOrientation(long orientation) {
    return orientation != uikit::UIInterfaceOrientationPortraitUpsideDown;
}

void BLCloudController::saveConfig() {
    // Saving before viewDidLoad has loaded the configuration would write a store that was never
    // filled.
    if (loaded_) store_.saveConfig(currentPath());
}

// The store has to open the account first, because navigateToPathAnimated takes the service and
// account from it. If the store refuses, the stack stays as it is.
void BLCloudController::serviceLoadAccountAtIndexAnimated(long service, unsigned long index, bool animated) {
    if (!store_.serviceLoadAccountAtIndex(service, index)) return;
    Value path = store_.account()->objectForKey("path");
    // A stored path that is missing or not text is passed on as an empty value.
    navigateToPathAnimated(path.isString() ? path : Value(), animated);
}

void BLCloudController::serviceRemoveAccountAtIndex(long service, unsigned long index) {
    store_.serviceRemoveAccountAtIndex(service, index);
}

Value BLCloudController::cacheRoot() const {
    const auto& root = store_.cacheRoot();
    return root ? Value(*root) : Value();
}

void BLCloudController::showInfo(const Value& sender) {
    const Ref<NSDictionary>& account = store_.account();
    std::string title;
    if (account && account->objectForKey("uname").isString()) {
        title = account->objectForKey("uname").str();
        // The second part is added only beside a uname: uname "Home" with user "me" gives "Home
        // <me>", while user alone leaves the title empty.
        if (Value user = account->objectForKey("user"); user.isString()) title += " <" + user.str() + ">";
    }
    auto sheet = uikit::UIActionSheet::create(title, Value(this), localizedWord(WordSource::UIKit, "Cancel"),
                                              localizedWord(WordSource::StoreUI, "SIGN_OUT"),
                                              {localizedWord(WordSource::UIKit, "Back")});
    auto* button = sender.as<uikit::UIView>();
    // A sender that is not a view cannot anchor the sheet, so the info button stands in; with
    // neither, no sheet is shown.
    if (!button) button = infoItem_ ? infoItem_->customView() : nullptr;
    if (button) sheet->showFromRectInViewAnimated(button->bounds(), button, true);
}

// Cancelling, a negative index or an account no longer open changes nothing. Both other buttons
// leave the account; only the destructive one removes it as well.
void BLCloudController::actionSheetDidDismissWithButtonIndex(const Value& sheetValue, long index) {
    auto* sheet = sheetValue.as<uikit::UIActionSheet>();
    if (!sheet || index < 0 || index == sheet->cancelButtonIndex() || !store_.account()) return;
    if (index == sheet->destructiveButtonIndex()) {
        long cz = store_.config()->objectForKey("cz").toInt();
        unsigned long ci = store_.config()->objectForKey("ci").toUInt();
        // Removal comes before leaveAccount, which builds the new accounts list from the store and
        // would otherwise still show this account.
        serviceRemoveAccountAtIndex(cz, ci);
    }
    leaveAccount();
}

void BLCloudController::leaveAccount() {
    // Holds the browser alive while its stack is replaced and popped.
    Ref<BLCloudController> keep(this);
    // The path is read while the folder lists are still on the stack; after setStack the lists
    // between the root and the top are gone.
    store_.leaveAccount(currentPath());
    std::vector<Ref<uikit::UIViewController>> next{BLCloudHomeController::create(accountArrays())};
    // The page on top is put above the new accounts list without animation, so that the animated
    // pop looks like going back: "/", "/A", "/A/B" becomes accounts list, "/A/B", and then the
    // accounts list alone.
    if (auto* top = topViewController()) next.emplace_back(top);
    setStack(std::move(next), false);
    popToRootViewControllerAnimated(true);
}

void BLCloudController::handleBarGesture(const Value& recognizer) {
    auto* g = recognizer.as<uikit::UIGestureRecognizer>();
    // A long press reports several states; acting on the first alone makes one press pop once.
    if (!g || g->state() != uikit::UIGestureRecognizerStateBegan) return;
    if (navigationBar()->isBackButtonHeld()) popToRootViewControllerAnimated(true);
}

void registerCloudControllerClass() {
    using C = BLCloudController;
    // These names must match the selectors given as targets in viewDidLoad and those the sheet and
    // table send to their delegate; a name changed on one side only is not caught when compiling.
    objc::ClassBuilder<C>("BLCloudController", "UINavigationController")
        .method<&C::viewDidLoad>("viewDidLoad")
        .method("initForChoosingFolder",
                [](objc::Object* self, objc::SEL, objc::Args) {
                    // Returns the receiver, as an initializer must for alloc and init to be
                    // chained, although the C++ method returns nothing.
                    if (auto* c = dynamic_cast<C*>(self)) c->initForChoosingFolder();
                    return Value(self);
                })
        .method<&C::isChoosingFolder>("isChoosingFolder")
        .method("navigateToPath:animated:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    // Missing arguments are tolerated: no path counts as an empty value, and no
                    // flag as not animated.
                    if (auto* c = dynamic_cast<C*>(self))
                        c->navigateToPathAnimated(a.empty() ? Value() : a[0], a.size() > 1 && a[1].toBool());
                    return Value();
                })
        .method<&C::dismiss>("dismiss")
        .method<&C::shouldAutorotateToInterfaceOrientation>("shouldAutorotateToInterfaceOrientation:")
        .method<&C::presentHistory>("presentHistory:")
        .method<&C::dismissHistory>("dismissHistory")
        .method<&C::addCurrentPathToHistory>("addCurrentPathToHistory")
        .method<&C::clearHistory>("clearHistory")
        .method<&C::handleDismissHistoryGesture>("handleDismissHistoryGesture:")
        .method<&C::tableViewNumberOfRowsInSection>("tableView:numberOfRowsInSection:")
        .method<&C::tableViewCellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:")
        .method<&C::tableViewDidSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:")
        .method<&C::tableViewCanEditRowAtIndexPath>("tableView:canEditRowAtIndexPath:")
        .method<&C::tableViewCommitEditingStyleForRowAtIndexPath>("tableView:commitEditingStyle:forRowAtIndexPath:")
        .method<&C::showInfo>("showInfo:")
        .method<&C::actionSheetDidDismissWithButtonIndex>("actionSheet:didDismissWithButtonIndex:")
        .method<&C::handleBarGesture>("handleBarGesture:")
        .method<&C::saveConfig>("saveConfig")
        .method<&C::serviceLoadAccountAtIndexAnimated>("service:loadAccountAtIndex:animated:")
        .method<&C::serviceRemoveAccountAtIndex>("service:removeAccountAtIndex:")
        .method<&C::cacheRoot>("cacheRoot")
        .method<&C::serviceSaveTokens>("service:saveTokens:")
        .method<&C::signInAgainToService>("signInAgainToService:")
        .method<&C::actionDelegate>("actionDelegate")
        .method<&C::setActionDelegate>("setActionDelegate:")
        .method<&C::dismissItem>("dismissItem")
        .method<&C::infoItem>("infoItem")
        .method<&C::historyItem>("historyItem");
}

}  // namespace bl

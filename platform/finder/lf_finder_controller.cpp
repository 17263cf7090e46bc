/*
 * Runs the browser's stack of folder screens and decides what its Done or Choose item does. Mode
 * and source path together determine a task; their setters, like the prompt's, store the value and
 * then refresh the item and the loaded screens, so a browser can be set up before or after it is
 * shown. Confirming either reports to the delegate or copies the source file on a background queue
 * and returns to the main thread to finish. A list of weak references, filled as views load, lets
 * the shown browser be found later.
 */
#include "finder/lf_finder_controller.h"

#include <algorithm>
#include <cerrno>

#include "finder/lf_client.h"
#include "finder/lf_finder_entry.h"
#include "finder/lf_finder_list_controller.h"
#include "finder/lf_finder_preview_controller.h"
#include "finder/lf_finder_table_cell.h"
#include "foundation/error.h"
#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/views/ui_window.h"

namespace finder {

using namespace uikit;

namespace {

// Browsers whose view was loaded, oldest first (main thread only).
std::vector<objc::WeakRef<LFFinderController>>& browsers() {
    // The references are weak, so being listed keeps no browser alive; expired ones stay until the
    // next loadView removes them.
    static std::vector<objc::WeakRef<LFFinderController>> list;
    return list;
}

// A null error, or one of another domain, is not a name clash, so copyUnderFreeName stops instead
// of trying further names.
bool isNameTaken(const Ref<objc::Object>& error) {
    auto* e = dynamic_cast<foundation::NSError*>(error.get());
    return e && e->domain() == foundation::NSPOSIXErrorDomain && e->code() == EEXIST;
}

// "/", "/var", "/var/mobile", ... down to `folder`.
std::vector<std::string> folderChain(const std::string& folder) {
    // Empty parts between slashes are skipped: "/var//mobile/" gives "/", "/var", "/var/mobile".
    std::vector<std::string> chain{"/"};
    std::string at;
    std::size_t i = 0;
    while (i < folder.size()) {
        std::size_t j = folder.find('/', i);
        if (j == std::string::npos) j = folder.size();
        if (j > i) {
            at += "/" + folder.substr(i, j - i);
            chain.push_back(at);
        }
        i = j + 1;
    }
    return chain;
}

}  // namespace

// Tries the plain name first and adds a number only after a clash: "a.tar.gz" is followed by
// "a.tar_1.gz", then "a.tar_2.gz".
foundation::Result<std::string> copyUnderFreeName(const std::string& source, const std::string& folder) {
    std::string name = foundation::lastPathComponent(source);
    std::string ext = foundation::pathExtension(name);
    std::string base = ext.empty() ? name : foundation::deletingPathExtension(name);
    Ref<objc::Object> err;
    std::string dest = foundation::appendingPathComponent(folder, name);
    // Each attempt is exclusive, so a name taken meanwhile is never overwritten.
    for (unsigned long n = 1;; ++n) {
        // Cleared for each attempt; a failure that set no error would otherwise be judged by the
        // clash before it and the loop would go on.
        err = nullptr;
        if (LFClient::copyItemAtPathToPathError(source, dest, &err)) return dest;
        if (!isNameTaken(err)) break;
        // Built from the base, not from the last candidate, so suffixes do not pile up as "a_1_2".
        std::string candidate = base + "_" + std::to_string(n);
        if (!ext.empty()) candidate += "." + ext;
        dest = foundation::appendingPathComponent(folder, candidate);
    }
    // Without an NSError the failure carries the last destination tried and EIO.
    auto* e = dynamic_cast<foundation::NSError*>(err.get());
    auto info = e ? e->userInfo() : nullptr;
    const std::string path = info ? info->objectForKey(foundation::NSFilePathErrorKey).str() : dest;
    return foundation::Failure::fromErrno(path, e ? static_cast<int>(e->code()) : EIO);
}

void LFFinderController::initWithMode(long mode) {
    mode_ = mode;
    refreshLists();
}

void LFFinderController::setPrompt(const std::string& prompt) {
    prompt_ = prompt;
    refreshLists();
}

// Nil and "" differ: in mode 0 nil means picking files, while "" sets hasSource_ and means
// choosing a folder. The selection is emptied before the refresh so that checkmarks and the
// confirm item follow it.
void LFFinderController::setSourcePath(const Value& path) {
    hasSource_ = !path.isNil();
    sourcePath_ = path.str();
    selected_.clear();
    refreshLists();
}

void LFFinderController::setActionDelegate(const Value& delegate) { delegate_ = delegate.object(); }

// The order of the tests matters, as a save also meets the second condition. Mode 1 with
// "/a/b.txt" saves, mode 1 without a path chooses a folder, and mode 0 with "/a/b.txt" chooses a
// folder too.
LFFinderController::Task LFFinderController::task() const {
    if (mode_ == 1 && !sourcePath_.empty()) return Task::SaveFile;
    if (hasSource_ || mode_ == 1) return Task::ChooseFolder;
    return Task::PickFiles;
}

bool LFFinderController::isSelected(const std::string& path) const {
    return std::find(selected_.begin(), selected_.end(), path) != selected_.end();
}

// Keeps the order of picking: with a and b picked, tapping a twice leaves b, a. The row's
// checkmark is left to the calling screen.
void LFFinderController::toggleSelection(const std::string& path) {
    auto it = std::find(selected_.begin(), selected_.end(), path);
    if (it != selected_.end()) selected_.erase(it);
    else selected_.push_back(path);
    updateConfirmItem();
}

Ref<LFFinderListController> LFFinderController::makeList(const std::string& folder) {
    return objc::make<LFFinderListController>(this, folder);
}

void LFFinderController::openFolder(const std::string& path, bool animated) {
    objc::send(this, "pushViewController:animated:", makeList(path), animated);
}

std::string LFFinderController::currentFolder() const {
    auto* list = topList();
    return list ? list->folder() : std::string();
}

// Null when the top screen is not a folder list; currentFolder then gives an empty string.
LFFinderListController* LFFinderController::topList() const {
    return dynamic_cast<LFFinderListController*>(topViewController());
}

void LFFinderController::loadView() {
    // Made once, and before the folder screens load, because their toolbars leave out an item that
    // is still null.
    if (!confirmItem_) {
        cancelItem_ = UIBarButtonItem::createSystem(UIBarButtonSystemItemCancel, Value(this), "cancel:");
        confirmItem_ = UIBarButtonItem::createSystem(UIBarButtonSystemItemDone, Value(this), "confirm:");
        updateConfirmItem();
    }
    if (stack().empty()) {
        // The start folder is there on every device; make it where it is missing.
        if (!LFClient::fileExistsAtPath(kStartFolder))
            LFClient::createDirectoryAtPathWithIntermediateDirectoriesAttributesError(kStartFolder, true, Value(),
                                                                                      nullptr);
        // One screen for each ancestor, the start folder on top, so that Back leads up to "/".
        std::vector<Ref<UIViewController>> lists;
        for (auto& folder : folderChain(kStartFolder)) lists.push_back(makeList(folder));
        setStack(std::move(lists), false);
    }
    UINavigationController::loadView();
    setToolbarHidden(false);
    auto& list = browsers();
    // The newest browser goes to the end, which shownBrowser relies on when it searches backwards.
    std::erase_if(list, [](const objc::WeakRef<LFFinderController>& r) { return r.expired(); });
    list.emplace_back(this);
}

void LFFinderController::updateConfirmItem() {
    // The setters may run before loadView has made the item; loadView calls this again once it
    // exists.
    if (!confirmItem_) return;
    Task t = task();
    if (t == Task::PickFiles) {
        confirmItem_->setTitle("");
        confirmItem_->setEnabled(!selected_.empty());
    } else {
        confirmItem_->setTitle("Choose");
        confirmItem_->setEnabled(!saving_);
    }
}

// Screens not yet loaded are skipped, since they list their folder when their view loads.
// Reloading comes first because refreshChrome redraws rows from the new entries.
void LFFinderController::refreshLists() {
    updateConfirmItem();
    for (auto& vc : stack())
        if (auto* list = dynamic_cast<LFFinderListController*>(vc.get()); list && list->isViewLoaded()) {
            list->reload();
            list->refreshChrome();
        }
}

void LFFinderController::confirm(const Value&) {
    // Holds the browser until the queued call has run, and through a delegate call that may
    // release it.
    Ref<LFFinderController> self(this);
    // Delegates are told on the main thread, whoever pressed the item.
    if (!foundation::RunLoop::main().isMainThread()) {
        foundation::dispatchMainAsync([self] { self->confirm(Value()); });
        return;
    }
    // A second press during a copy is dropped; it would start another copy of the same file.
    if (saving_) return;
    // The delegate is held weakly. If it is gone, the two reporting tasks just close the browser.
    auto delegate = delegate_.lock();
    switch (task()) {
        case Task::PickFiles: {
            if (selected_.empty()) return;
            if (!delegate) {
                dismiss();
                return;
            }
            std::vector<Value> paths(selected_.begin(), selected_.end());
            if (objc::respondsTo(Value(delegate), "finder:didSelectItemsAtPaths:"))
                objc::send(delegate, "finder:didSelectItemsAtPaths:", Value(this),
                           foundation::NSArray::create(std::move(paths)));
            return;
        }
        case Task::ChooseFolder: {
            std::string folder = currentFolder();
            if (!delegate) {
                dismiss();
                return;
            }
            if (objc::respondsTo(Value(delegate), "finder:didSelectPath:"))
                objc::send(delegate, "finder:didSelectPath:", Value(this), folder);
            return;
        }
        case Task::SaveFile:
            // Needs no delegate: the browser does the work and closes itself.
            saveSourceInto(currentFolder());
            return;
    }
}

// The flag is set before the copy is queued, so confirm refuses at once. Source and folder are
// captured by value; a new source path or a move to another folder does not affect a running copy.
void LFFinderController::saveSourceInto(const std::string& folder) {
    saving_ = true;
    updateConfirmItem();
    Ref<LFFinderController> self(this);
    std::string source = sourcePath_;
    // A big file is copied off the main thread; the screen stays as it is
    // until the copy ended.
    foundation::dispatchGlobalAsync([self, source, folder] {
        auto placed = copyUnderFreeName(source, folder);
        // The flag, the bar item and the screens belong to the main thread, so the result is
        // handled there.
        foundation::dispatchMainAsync([self, placed] {
            self->saving_ = false;
            self->updateConfirmItem();
            // Saving has already been switched off here, so after the alert the browser stays open
            // and the user can try again or go elsewhere.
            if (!placed) {
                foundation::makePosixError(placed.error().code, placed.error().what)->showAlert();
                return;
            }
            // Stored before closing, so that it can be read by the time the browser goes away.
            self->savedPath_ = *placed;
            self->refreshLists();
            self->dismiss();
        });
    });
}

void LFFinderController::cancel(const Value&) { dismiss(); }

void LFFinderController::dismiss() {
    Ref<LFFinderController> self(this);
    // A popover takes precedence over a modal presentation. With neither of them, nothing happens.
    if (auto* popover = popoverController()) {
        if (popover->isPopoverVisible()) objc::send(popover, "dismissPopoverAnimated:", true);
        return;
    }
    UIViewController* presenter = presentingViewController();
    if (!presenter) return;
    // Asked while the presentation is still moving in: close once it is done.
    if (presenter->isTransitioning()) {
        // Starts over after a tenth of a second, as often as needed. All conditions are checked
        // anew, so a browser closed in the meantime ends at the null presenter.
        foundation::dispatchAfter(0.1, [self] { self->dismiss(); });
        return;
    }
    objc::send(this, "dismissViewControllerAnimated:completion:", true, Value());
}

// Searches from the newest browser to the oldest. The result is a plain pointer that does not keep
// the browser alive.
LFFinderController* LFFinderController::shownBrowser() {
    UIWindow* key = UIApplication::sharedApplication()->keyWindow();
    if (!key) return nullptr;
    auto& list = browsers();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        auto b = it->lock();
        if (!b || !b->isViewLoaded()) continue;
        UIView* v = b->view();
        if (v->window() != key) continue;
        bool hidden = false;
        // A hidden or nearly clear ancestor hides the view as well. Each alpha is tested alone:
        // two nested views at 0.1 still count as shown.
        for (UIView* p = v; p; p = p->superview())
            if (p->isHidden() || p->alpha() <= 0.01) hidden = true;
        if (!hidden) return b.get();
    }
    return nullptr;
}

// The entry class comes before the list classes, whose file entry names it as superclass.
void registerBrowserClasses() {
    registerEntryClass();
    registerTableCellClass();
    registerPreviewClass();
    registerListClasses();
    objc::ClassBuilder<LFFinderController>("LFFinderController", "UINavigationController")
        .method("initWithMode:",
                [](objc::Object* self, objc::SEL, objc::Args a) {
                    if (auto* f = dynamic_cast<LFFinderController*>(self))
                        f->initWithMode(a.empty() ? 0 : a[0].toInt());
                    // An init message answers the object, which the void member cannot do, hence
                    // the lambda; without an argument the mode is 0.
                    return Value(self);
                })
        .method<&LFFinderController::mode>("mode")
        .method<&LFFinderController::prompt>("prompt")
        .method<&LFFinderController::setPrompt>("setPrompt:")
        .method<&LFFinderController::sourcePath>("sourcePath")
        .method<&LFFinderController::setSourcePath>("setSourcePath:")
        .method<&LFFinderController::actionDelegate>("actionDelegate")
        .method<&LFFinderController::setActionDelegate>("setActionDelegate:")
        .method<&LFFinderController::dismiss>("dismiss")
        .method<&LFFinderController::confirm>("confirm:")
        .method<&LFFinderController::cancel>("cancel:");
}

}  // namespace finder

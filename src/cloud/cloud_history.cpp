// The history panel of the cloud controller: bookmarked folders of the open
// account in a table that slides up over the lower half of the browser.
#include "cloud/cloud_controller.h"
#include "cloud/cloud_words.h"
#include "uikit/animation/animation.h"
#include "uikit/bars/ui_bars.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/graphics/ui_color.h"

namespace bl {

using foundation::NSArray;
using objc::Ref;
using objc::Value;
using uikit::NSIndexPath;

namespace {

// Shared by presentHistory and dismissHistory, so the panel leaves as fast as it came.
constexpr double kPanelDuration = 0.2;
constexpr double kBarHeight = 44;

// Puts every row in section 0, the one section this panel uses, and boxes the paths in the array
// form that the table's row calls take.
Value indexPaths(std::initializer_list<long> rows) {
    std::vector<Value> paths;
    for (long r : rows) paths.emplace_back(NSIndexPath::create(r, 0));
    return Value(NSArray::create(std::move(paths)));
}

}  // namespace

// Splits a path at its last slash into a row's title and subtitle: "/Docs/Work" gives {"Work",
// "/Docs"}. The root, an empty path and a text without any slash all show as {"/", "/"}.
std::pair<std::string, std::string> historyRowTexts(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (path.empty() || path == "/" || slash == std::string::npos) return {"/", "/"};
    // A slash at position 0 means the parent is the root: "/Docs" would otherwise get an empty
    // subtitle, since substr(0, 0) is empty.
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    return {path.substr(slash + 1), parent};
}

// Works as a toggle: while historyView_ is set the panel counts as open, and a second call closes
// it. Otherwise the dimming view and the panel are built anew each time and the panel slides up.
void BLCloudController::presentHistory(const Value&) {
    if (historyView_) {
        dismissHistory();
        return;
    }
    // The panel goes beside the transition view, in its parent. Without a parent nothing is built,
    // so historyView_ and dimmingView_ stay null together.
    uikit::UIView* container = transitionView() ? transitionView()->superview() : nullptr;
    if (!container) return;
    double w = container->bounds().size.width, h = container->bounds().size.height;
    using uikit::UIViewAutoresizing;
    // Added before the panel, so it lies beneath it: taps outside the panel land here and close
    // it, while taps on the panel do not.
    dimmingView_ = uikit::UIView::create(container->bounds());
    dimmingView_->setBackgroundColor(uikit::UIColor::colorWithWhiteAlpha(0, 0.5));
    dimmingView_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    dimmingView_->addGestureRecognizer(
        uikit::UITapGestureRecognizer::create(Value(this), "handleDismissHistoryGesture:"));
    container->addSubview(dimmingView_);

    // Starts just below the visible area. With h = 480 the frame begins at y = 480 with height
    // 240, and the animation at the end brings it to y = 240.
    historyView_ = uikit::UIView::create({{0, h}, {w, h / 2}});
    historyView_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight |
                                      uikit::UIViewAutoresizingFlexibleTopMargin);
    auto bar = uikit::UINavigationBar::create({{0, 0}, {w, kBarHeight}});
    bar->setBarStyle(uikit::UIBarStyleBlack);
    bar->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth);
    auto item = objc::make<uikit::UINavigationItem>(localizedWord(WordSource::UIKit, "Bookmarks"));
    item->setLeftBarButtonItem(
        uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemAdd, Value(this), "addCurrentPathToHistory"));
    auto clear = uikit::UIBarButtonItem::createTitle(localizedWord(WordSource::UIKit, "Clear"),
                                                     uikit::UIBarButtonItemStyleBordered, Value(this), "clearHistory");
    clear->setTintColor(uikit::UIColor::colorWithRedGreenBlueAlpha(0.85, 0, 0, 1));
    item->setRightBarButtonItem(clear);
    bar->setItemList({item});
    historyView_->addSubview(bar);
    // Takes what the bar leaves of the panel: for h = 480 that is 240 - 44 = 196 points.
    historyTable_ = uikit::UITableView::create({{0, kBarHeight}, {w, h / 2 - kBarHeight}},
                                               uikit::UITableViewStylePlain);
    historyTable_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth |
                                       uikit::UIViewAutoresizingFlexibleHeight);
    // The tableView methods below answer for this table, reading the open account's history from
    // store_ on each call.
    historyTable_->setDataSource(Value(this));
    historyTable_->setDelegate(Value(this));
    historyView_->addSubview(historyTable_);
    container->addSubview(historyView_);
    // The animation holds its own reference, so the view outlives a dismissHistory that clears the
    // member meanwhile.
    Ref<uikit::UIView> panel = historyView_;
    uikit::animate(kPanelDuration, [panel, w, h] { panel->setFrame({{0, h - h / 2}, {w, h / 2}}); });
}

// Clears the members at once and lets the views finish sliding on their own. From then on the
// panel counts as closed, so presentHistory may build a new one even while the old one is still
// moving.
void BLCloudController::dismissHistory() {
    if (!historyView_) return;
    dimmingView_->removeFromSuperview();
    dimmingView_.reset();
    Ref<uikit::UIView> panel = std::move(historyView_);
    // The completion block holds the table as well, so it lives until the slide ends although the
    // member is already null.
    Ref<uikit::UITableView> table = std::move(historyTable_);
    // Moves down by the panel's present height rather than by a remembered one, so it still leaves
    // the screen after the container was resized.
    objc::CGRect f = panel->frame();
    f.origin.y += f.size.height;
    uikit::animate(
        kPanelDuration, [panel, f] { panel->setFrame(f); }, [panel, table](bool) { panel->removeFromSuperview(); });
}

// Reacts only to the end of the tap; the recognizer's other states pass without effect.
void BLCloudController::handleDismissHistoryGesture(const Value& recognizer) {
    auto* g = recognizer.as<uikit::UIGestureRecognizer>();
    if (g && g->state() == uikit::UIGestureRecognizerStateEnded) dismissHistory();
}

// Puts the current folder at the top of the list. A folder already listed is moved up instead of
// being listed twice. The array is changed first and the table, if it is open, is told afterwards.
void BLCloudController::addCurrentPathToHistory() {
    const Ref<foundation::NSDictionary>& account = store_.account();
    if (!account) return;
    std::string path = currentPath();
    Ref<NSArray> history = store_.history();
    // The first bookmark of an account creates its list. The same array goes into the account
    // record and the store, so later changes through either reach both.
    if (!history) {
        history = NSArray::create();
        account->setObjectForKey(Value(history), "history");
        store_.setHistory(history);
    }
    auto& items = history->items();
    // Holds the row before the change, which is the row the table still shows. For [A, B, C] with
    // C current, found is 2, the array becomes [C, A, B] and the table moves row 2 to row 0.
    long found = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].isString() && items[i].str() == path) found = static_cast<long>(i);
    if (found >= 0) history->removeObjectAtIndex(static_cast<std::size_t>(found));
    history->insertObjectAtIndex(Value(path), 0);
    if (!historyTable_) return;
    if (found >= 0) {
        auto from = NSIndexPath::create(found, 0), to = NSIndexPath::create(0, 0);
        historyTable_->moveRowAtIndexPathToIndexPath(from.get(), to.get());
    } else {
        historyTable_->insertRowsAtIndexPathsWithRowAnimation(indexPaths({0}), uikit::UITableViewRowAnimationBottom);
    }
}

// Empties the array in place instead of replacing it, so that the account record and the store go
// on sharing one list.
void BLCloudController::clearHistory() {
    const Ref<NSArray>& history = store_.history();
    if (!history) return;
    // The rows must be collected before the array is emptied, since their number is gone
    // afterwards.
    std::vector<Value> rows;
    for (std::size_t i = 0; i < history->count(); ++i) rows.emplace_back(NSIndexPath::create(long(i), 0));
    history->removeAllObjects();
    if (historyTable_ && !rows.empty())
        historyTable_->deleteRowsAtIndexPathsWithRowAnimation(Value(NSArray::create(std::move(rows))),
                                                              uikit::UITableViewRowAnimationTop);
}

// An account that has no bookmarks yet has no array either; that counts as zero rows.
long BLCloudController::tableViewNumberOfRowsInSection(const Value&, long) {
    const Ref<NSArray>& history = store_.history();
    return history ? static_cast<long>(history->count()) : 0;
}

Value BLCloudController::tableViewCellForRowAtIndexPath(const Value& table, const Value& indexPath) {
    auto* tv = table.as<uikit::UITableView>();
    auto* ip = indexPath.as<NSIndexPath>();
    const Ref<NSArray>& history = store_.history();
    if (!tv || !ip || !history) return Value();
    Ref<uikit::UITableViewCell> cell = tv->dequeueReusableCellWithIdentifier("HistoryItem");
    // The accessory is set only on a new cell because it stays the same for every row; the texts
    // differ and are set on reused cells too.
    if (!cell) {
        cell = uikit::UITableViewCell::create(uikit::UITableViewCellStyleSubtitle, "HistoryItem");
        cell->setAccessoryType(uikit::UITableViewCellAccessoryDisclosureIndicator);
    }
    auto [title, subtitle] = historyRowTexts(history->objectAtIndex(static_cast<std::size_t>(ip->row())).str());
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(subtitle);
    return Value(cell);
}

// Deselects the row, goes to the bookmarked folder and closes the panel. The path is read into its
// own Value before navigation starts.
void BLCloudController::tableViewDidSelectRowAtIndexPath(const Value& table, const Value& indexPath) {
    auto* ip = indexPath.as<NSIndexPath>();
    const Ref<NSArray>& history = store_.history();
    if (!ip || !history) return;
    if (auto* tv = table.as<uikit::UITableView>()) tv->deselectRowAtIndexPathAnimated(ip, true);
    Value path = history->objectAtIndex(static_cast<std::size_t>(ip->row()));
    navigateToPathAnimated(path, true);
    dismissHistory();
}

// Lets each row be deleted; the deletion itself arrives in the commit method below.
bool BLCloudController::tableViewCanEditRowAtIndexPath(const Value&, const Value&) { return true; }

// Ignores any style but deletion, and a row past the end of the list. The entry leaves the array
// before the table is told, because the table's row count must already match when it removes the
// row.
void BLCloudController::tableViewCommitEditingStyleForRowAtIndexPath(const Value& table, long style,
                                                                     const Value& indexPath) {
    auto* ip = indexPath.as<NSIndexPath>();
    const Ref<NSArray>& history = store_.history();
    if (style != uikit::UITableViewCellEditingStyleDelete || !ip || !history ||
        ip->row() >= static_cast<long>(history->count()))
        return;
    history->removeObjectAtIndex(static_cast<std::size_t>(ip->row()));
    if (auto* tv = table.as<uikit::UITableView>())
        tv->deleteRowsAtIndexPathsWithRowAnimation(Value(NSArray::create({indexPath})),
                                                   uikit::UITableViewRowAnimationLeft);
}

}  // namespace bl

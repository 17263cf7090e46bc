#include "automation/automation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "automation/cover.h"
#include "automation/settle.h"
#include "foundation/collections.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/gestures/ui_touch.h"
#include "uikit/bars/ui_bars.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/graphics/view_renderer.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/tables/ui_table_view.h"
#include "uikit/views/ui_window.h"

namespace automation {

using namespace uikit;
using foundation::Failure;
using foundation::Result;

namespace {

// A static inside a function is built at first use, so finders can be registered from static
// initialisers whatever order those run in.
std::map<std::string, Finder>& finders() {
    static std::map<std::string, Finder> f;
    return f;
}

std::string lower(std::string s) {
    // The cast matters for bytes above 127: a negative char is outside what tolower accepts.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A view with alpha 0.01 or less counts as hidden. Superviews are not looked at here; the tree
// walks get that by not entering a hidden view.
bool isShown(const UIView* v) { return !v->isHidden() && v->alpha() > 0.01; }

// Lists views front to back: later subviews cover earlier ones, so they come first, and children
// come before their parent. With A and then B in a window, the order is B's children, B, A's
// children, A, window. Searches that take the first match so take the frontmost.
void collectVisible(UIView* v, std::vector<UIView*>& out) {
    if (!isShown(v)) return;
    auto subs = v->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) collectVisible(it->get(), out);
    out.push_back(v);
}

UIWindow* keyWindow() { return UIApplication::sharedApplication()->keyWindow(); }

CGPoint centerInWindow(UIView* v) {
    // Taken from the bounds, the view's own coordinates, so a scrolled view's shifted origin is
    // counted.
    CGRect b = v->bounds();
    return v->convertPointToView({b.midX(), b.midY()}, nullptr);
}

std::string describeView(UIView* v) { return v ? v->treeLabel() : std::string("nothing"); }

// The recognisers that see a touch on `hit`: those of the view and its
// superviews; a control keeps the touch from its superviews' recognisers.
std::vector<UIGestureRecognizer*> recognizersFor(UIView* hit, bool longPress) {
    // Gathered from the hit view outwards, so the first entry is the innermost, the one touchAt
    // uses.
    std::vector<UIGestureRecognizer*> out;
    for (UIView* v = hit; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers())
            if (g->isEnabled() && (longPress ? g->isLongPress() : g->isTap())) out.push_back(g.get());
        // Tested after the view's own recognisers were added, so those on the control itself still
        // count.
        if (dynamic_cast<UIControl*>(v)) break;
    }
    return out;
}

// One finger's touch between its beginning and its end. The Ref keeps the hit view alive even if
// its handler takes it off screen.
struct Touch {
    Ref<UIView> hit;
    Value touches;
};

Result<void> beginTouch(CGPoint p, Touch& t) {
    UIWindow* w = keyWindow();
    if (!w) return Failure{"no window on screen"};
    // Hit testing goes by message send, so an overridden or replaced hitTest decides where the
    // touch lands.
    Value hit = objc::send(w, "hitTest:withEvent:", w->convertPointFromView(p, nullptr), Value());
    t.hit = hit.ref<UIView>();
    if (!t.hit) return Failure{"nothing takes a touch there"};
    t.touches = foundation::NSArray::create({Value(objc::make<UITouch>(t.hit.get(), p))});
    objc::send(t.hit, "touchesBegan:withEvent:", t.touches, Value());
    return {};
}

Result<void> touchOn(UIView* view, bool longPress) {
    if (!view) return Failure{"not on screen"};
    if (!view->window() || view->window() != keyWindow()) return Failure{describeView(view) + " is not on screen"};
    Ref<UIView> keep(view);
    CGPoint p = centerInWindow(view);
    UIWindow* w = keyWindow();
    Value hit = objc::send(w, "hitTest:withEvent:", w->convertPointFromView(p, nullptr), Value());
    if (std::string modal = modalCover(); !modal.empty())
        return Failure{describeView(view) + " is covered by " + modal};
    auto* hv = hit.as<UIView>();
    if (!hv || !hv->isDescendantOfView(view)) return Failure{describeView(view) + " is covered by " + coveredBy(hv)};
    return longPress ? longPressAt(p) : tapAt(p);
}

}  // namespace

// A second finder under the same name replaces the first.
void registerFinder(const std::string& name, Finder finder) { finders()[name] = std::move(finder); }

std::vector<std::string> finderNames() {
    std::vector<std::string> out;
    for (auto& [n, f] : finders()) out.push_back(n);
    return out;
}

// Null means either an unknown name or a finder that sees nothing now; tapNamed checks the table
// first to tell the two apart.
UIView* find(const std::string& name) {
    auto it = finders().find(name);
    return it == finders().end() ? nullptr : it->second();
}

// Empty without a key window. The pointers own nothing and hold only as long as the views stay in
// the tree.
std::vector<UIView*> visibleViews() {
    std::vector<UIView*> out;
    if (UIWindow* w = keyWindow()) collectVisible(w, out);
    return out;
}

namespace {

bool isInfoButton(const UIView* v) {
    auto* b = dynamic_cast<const UIButton*>(v);
    return b && (b->buttonType() == UIButtonTypeInfoLight || b->buttonType() == UIButtonTypeInfoDark);
}

// An info button in the subtree of `v` (a custom view may wrap one).
UIView* infoButtonIn(UIView* v) {
    if (isInfoButton(v)) return v;
    // Visibility is not tested here; findBarItem does that on the answer.
    for (auto& s : v->subviews())
        if (UIView* b = infoButtonIn(s.get())) return b;
    return nullptr;
}

// The view can differ from the item's own: for an info button wrapped in a custom view it is the
// inner button.
struct BarItemHit {
    UIBarButtonItem* item = nullptr;
    UIView* view = nullptr;  // what to touch
};

// Takes an exact displayed title, or a system item's name in any case. Left items are tried before
// right ones, and the frontmost bar before those behind it.
BarItemHit findBarItem(const std::string& name) {
    std::string wanted = lower(name);
    for (UIView* v : visibleViews()) {
        std::vector<Ref<UIBarButtonItem>> items;
        if (auto* bar = dynamic_cast<UINavigationBar*>(v)) {
            if (auto* top = bar->topItem()) {
                items = top->leftItems();
                items.insert(items.end(), top->rightItems().begin(), top->rightItems().end());
            }
        } else if (auto* tb = dynamic_cast<UIToolbar*>(v)) {
            items = tb->itemList();
        }
        for (auto& i : items) {
            // Spaces are passed over, as are items whose view does not exist yet or is hidden.
            UIView* iv = i->isSpace() ? nullptr : i->view();
            if (!iv || !isShown(iv)) continue;
            if (i->displayTitle() == name ||
                (i->systemItem() >= 0 && lower(UIBarButtonItem::systemItemTitle(i->systemItem())) == wanted))
                return {i.get(), iv};
            // The name "info" also finds a shown info button inside an item's custom view.
            if (wanted == "info" && i->customView())
                if (UIView* b = infoButtonIn(i->customView()); b && isShown(b)) return {i.get(), b};
        }
    }
    return {};
}

}  // namespace

UIView* findBarItemView(const std::string& name) { return findBarItem(name).view; }

// Tags and titles may repeat; both versions give the frontmost button that matches.
UIView* findButton(long tag) {
    for (UIView* v : visibleViews())
        if (dynamic_cast<UIButton*>(v) && v->tag() == tag) return v;
    return nullptr;
}

UIView* findButton(const std::string& title) {
    for (UIView* v : visibleViews())
        if (auto* b = dynamic_cast<UIButton*>(v); b && b->currentTitle() == title) return v;
    return nullptr;
}

UIView* findRow(const std::string& text) {
    for (UIView* v : visibleViews())
        if (auto* c = dynamic_cast<UITableViewCell*>(v)) {
            // Either line of the cell may match; the detail label is checked for null because not
            // every cell style has one.
            if (c->textLabel()->text() == text) return c;
            if (c->detailTextLabel() && c->detailTextLabel()->text() == text) return c;
        }
    return nullptr;
}

namespace {

UITableView* tableOf(UIView* v) {
    // Starts at the superview and climbs, so it works however many views lie between a cell and
    // its table.
    for (UIView* p = v ? v->superview() : nullptr; p; p = p->superview())
        if (auto* t = dynamic_cast<UITableView*>(p)) return t;
    return nullptr;
}

bool rowShows(UITableViewCell* c, const std::string& text) {
    return c->textLabel()->text() == text || (c->detailTextLabel() && c->detailTextLabel()->text() == text);
}

// The first shown cell of the table with `text`, in `section` unless negative.
UITableViewCell* shownMatch(UITableView* t, const std::string& text, long section) {
    for (auto& [path, cell] : t->visibleRows())
        if ((section < 0 || path->section() == section) && rowShows(cell.get(), text)) return cell.get();
    return nullptr;
}

// Pages through the table (or one section of it) a screenful at a time,
// so a long listing costs a few scrolls rather than one per row; the table
// goes back where it was when no row matches.
UITableViewCell* scrollToMatch(UITableView* t, const std::string& text, long section) {
    // Looks before scrolling, so a row already on screen leaves the table where it is.
    if (auto* c = shownMatch(t, text, section)) return c;
    double page = t->bounds().size.height;
    // A table without height would advance by 0 each round and never finish.
    if (page <= 0) return nullptr;
    double top = 0, bottom = t->contentSize().height;
    if (section >= 0) {
        long n = t->numberOfRowsInSection(section);
        // An empty section has no first or last row whose rectangle could be asked for.
        if (n == 0) return nullptr;
        top = t->rectForRowAtIndexPath(NSIndexPath::create(0, section).get()).minY();
        bottom = t->rectForRowAtIndexPath(NSIndexPath::create(n - 1, section).get()).maxY();
    }
    CGPoint start = t->contentOffset();
    // The farthest offset the table can take, and 0 when the content is shorter than the page.
    double last = std::max(0.0, t->contentSize().height - page);
    // A page of 400 over 1000 points of content makes `last` 600: the offsets tried are 0, 400 and
    // 600, the third being 800 cut to `last`. Within a section, paging starts at its first row and
    // stops once its last row has been covered.
    for (double y = top;; y += page) {
        t->setContentOffset({start.x, std::min(y, last)});
        if (auto* c = shownMatch(t, text, section)) return c;
        if (y + page >= bottom || y >= last) break;
    }
    t->setContentOffset(start);
    return nullptr;
}

// The cell again after its table scrolled it fully into view: the centre
// of a cell cut by the table's edge may lie outside the table.
UITableViewCell* fullyShown(UITableViewCell* cell) {
    UITableView* t = tableOf(cell);
    if (!t) return cell;
    auto path = t->indexPathForCell(cell);
    if (!path) return cell;
    // Position 0 is "none", the smallest scroll that shows the whole row; without animation the
    // new place holds at once.
    t->scrollToRowAtIndexPathAtScrollPositionAnimated(path.get(), 0, false);
    // Asked for again by path, because scrolling may put another cell object in that row. A null
    // answer becomes revealRow's last failure.
    return t->cellForRowAtIndexPath(path.get());
}

std::vector<UITableView*> shownTables() {
    std::vector<UITableView*> out;
    for (UIView* v : visibleViews())
        if (auto* t = dynamic_cast<UITableView*>(v)) out.push_back(t);
    return out;
}

}  // namespace

namespace {

std::string sectionName(UITableView* t, long s) {
    std::string title = t->titleForHeaderInSection(s);
    return title.empty() ? "an untitled section" : "\"" + title + "\"";
}

// The sections of the table other than `own` that hold a row shown so;
// the table is left where it was.
std::vector<long> otherSectionsWith(UITableView* t, long own, const std::string& text) {
    std::vector<long> out;
    if (t->numberOfSections() < 2) return out;
    CGPoint start = t->contentOffset();
    for (long s = 0; s < t->numberOfSections(); ++s)
        if (s != own && scrollToMatch(t, text, s)) {
            out.push_back(s);
            t->setContentOffset(start);
        }
    return out;
}

// The row's cell, scrolled fully into view.
Result<UITableViewCell*> revealRow(const std::string& text, const std::string& section) {
    UITableViewCell* found = nullptr;
    if (section.empty()) {
        found = dynamic_cast<UITableViewCell*>(findRow(text));
        for (UITableView* t : shownTables())
            if (!found) found = scrollToMatch(t, text, -1);
        if (!found) return Failure{"no row \"" + text + "\" on screen"};
        // Picking one of several silently would act on a row the script
        // did not mean.
        UITableView* t = tableOf(found);
        if (auto path = t ? t->indexPathForCell(found) : nullptr) {
            auto sections = otherSectionsWith(t, path->section(), text);
            if (!sections.empty()) {
                sections.push_back(path->section());
                std::sort(sections.begin(), sections.end());
                std::string names;
                for (std::size_t k = 0; k < sections.size(); ++k)
                    names += (k == 0 ? "" : k + 1 == sections.size() ? " and " : ", ") + sectionName(t, sections[k]);
                return Failure{"rows \"" + text + "\" are in sections " + names + ": say which with in \"SECTION\""};
            }
            // Looking may have scrolled its cell away and back.
            found = t->cellForRowAtIndexPath(path.get());
            if (!found) {
                t->scrollToRowAtIndexPathAtScrollPositionAnimated(path.get(), 0, false);
                found = t->cellForRowAtIndexPath(path.get());
            }
            if (!found) return Failure{"row \"" + text + "\" does not come into view"};
        }
    } else {
        bool sectionShown = false;
        for (UITableView* t : shownTables())
            for (long s = 0; !found && s < t->numberOfSections(); ++s)
                if (t->titleForHeaderInSection(s) == section) {
                    sectionShown = true;
                    found = scrollToMatch(t, text, s);
                }
        if (!sectionShown) return Failure{"no section \"" + section + "\" on screen"};
        if (!found) return Failure{"no row \"" + text + "\" in section \"" + section + "\""};
    }
    if (UITableViewCell* cell = fullyShown(found)) return cell;
    return Failure{"row \"" + text + "\" does not come into view"};
}

}  // namespace

Result<void> tapRow(const std::string& text, const std::string& section) {
    FOUNDATION_TRY(settle());
    return tapView(FOUNDATION_TRY(revealRow(text, section)));
}

Result<void> longPressRow(const std::string& text, const std::string& section) {
    FOUNDATION_TRY(settle());
    return longPressView(FOUNDATION_TRY(revealRow(text, section)));
}

namespace {

// One finger down and up at p: the first recogniser of the kind gets its
// states in order; the touch then ends on the view, or is cancelled there
// when the recogniser says so.
Result<void> touchAt(CGPoint p, bool longPress, std::initializer_list<UIGestureRecognizerState> states) {
    Touch t;
    FOUNDATION_TRY(beginTouch(p, t));
    auto recognizers = recognizersFor(t.hit.get(), longPress);
    if (!recognizers.empty()) {
        Ref<UIGestureRecognizer> g(recognizers.front());
        g->setLocation(p);
        for (auto s : states) g->setState(s);
        if (g->cancelsTouchesInView()) {
            objc::send(t.hit, "touchesCancelled:withEvent:", t.touches, Value());
            return {};
        }
    }
    objc::send(t.hit, "touchesEnded:withEvent:", t.touches, Value());
    return {};
}

}  // namespace

Result<void> tapAt(CGPoint p) {
    FOUNDATION_TRY(settle());
    return touchAt(p, false, {UIGestureRecognizerStateEnded, UIGestureRecognizerStatePossible});
}

Result<void> longPressAt(CGPoint p) {
    FOUNDATION_TRY(settle());
    return touchAt(p, true,
                   {UIGestureRecognizerStateBegan, UIGestureRecognizerStateChanged, UIGestureRecognizerStateEnded,
                    UIGestureRecognizerStatePossible});
}

Result<void> tapView(UIView* view) {
    Ref<UIView> keep(view);  // what settling runs may let it go
    FOUNDATION_TRY(settle());
    return touchOn(view, false);
}
Result<void> longPressView(UIView* view) {
    Ref<UIView> keep(view);  // what settling runs may let it go
    FOUNDATION_TRY(settle());
    return touchOn(view, true);
}
Result<void> longPress(UIView* view) {
    Ref<UIView> keep(view);  // what settling runs may let it go
    FOUNDATION_TRY(settle());
    return touchOn(view, true);
}

Result<void> tapBarItem(const std::string& name) {
    FOUNDATION_TRY(settle());
    BarItemHit hit = findBarItem(name);
    if (!hit.view) return Failure{"no bar item \"" + name + "\" on screen"};
    auto* control = dynamic_cast<UIControl*>(hit.view);
    if (!hit.item->isEnabled() || (control && !control->isEnabled())) {
        std::string shown = hit.item->displayTitle();
        return Failure{"the item \"" + (shown.empty() ? name : shown) + "\" is disabled"};
    }
    return tapView(hit.view);
}

Result<void> tapButton(long tag) {
    FOUNDATION_TRY(settle());
    UIView* v = findButton(tag);
    if (!v) return Failure{"no button with tag " + std::to_string(tag) + " on screen"};
    return tapView(v);
}

Result<void> tapButton(const std::string& title) {
    FOUNDATION_TRY(settle());
    UIView* v = findButton(title);
    if (!v) return Failure{"no button \"" + title + "\" on screen"};
    return tapView(v);
}

namespace {
// The frontmost bar that has a back button; bars without one are passed over.
UIView* backButtonView() {
    for (UIView* v : visibleViews())
        if (auto* bar = dynamic_cast<UINavigationBar*>(v); bar && bar->backButton()) return bar->backButton();
    return nullptr;
}
}  // namespace

Result<void> tapBack() {
    FOUNDATION_TRY(settle());
    UIView* v = backButtonView();
    if (!v) return Failure{"no back button on screen"};
    // Under a panel's dimmed area the touch lands on the dimming, which
    // closes the panel, as on the device.
    if (modalCover().empty()) {
        CGPoint p = centerInWindow(v);
        UIWindow* w = keyWindow();
        Value hit = objc::send(w, "hitTest:withEvent:", w->convertPointFromView(p, nullptr), Value());
        if (auto* hv = hit.as<UIView>(); hv && !hv->isDescendantOfView(v) && isDimmedArea(hv)) return tapAt(p);
    }
    return tapView(v);
}

Result<void> longPressBack() {
    FOUNDATION_TRY(settle());
    UIView* v = backButtonView();
    if (!v) return Failure{"no back button on screen"};
    return longPressView(v);
}

Result<void> tapNamed(const std::string& name) {
    FOUNDATION_TRY(settle());
    if (!finders().count(name)) return Failure{"nothing is called \"" + name + "\""};
    UIView* v = find(name);
    if (!v) return Failure{"no " + name + " on screen"};
    return tapView(v);
}

Result<void> longPressNamed(const std::string& name) {
    FOUNDATION_TRY(settle());
    if (!finders().count(name)) return Failure{"nothing is called \"" + name + "\""};
    UIView* v = find(name);
    if (!v) return Failure{"no " + name + " on screen"};
    return longPressView(v);
}

Result<void> swipeRow(const std::string& text, const std::string& section) {
    FOUNDATION_TRY(settle());
    auto row = FOUNDATION_TRY(revealRow(text, section));
    UITableView* table = tableOf(row);
    auto path = table ? table->indexPathForCell(row) : nullptr;
    if (!path || !table->swipeToDelete(path.get())) return Failure{"row \"" + text + "\" cannot be swiped"};
    return {};
}

Result<void> confirmDelete() {
    FOUNDATION_TRY(settle());
    for (UIView* v : visibleViews())
        if (auto* t = dynamic_cast<UITableView*>(v); t && t->swipedRow())
            if (auto* cell = t->cellForRowAtIndexPath(t->swipedRow().get()); cell && cell->deleteConfirmationButton())
                return tapView(cell->deleteConfirmationButton());
    return Failure{"no delete button on screen"};
}

Result<void> tapAlertButton(const std::string& title) {
    FOUNDATION_TRY(settle());
    auto shown = UIAlertView::shownAlerts();
    if (shown.empty()) return Failure{"no alert on screen"};
    auto& a = shown.back();
    for (long i = 0; i < a->numberOfButtons(); ++i)
        if (a->buttonTitleAtIndex(i) == title) {
            a->tapButtonAtIndex(i);
            return {};
        }
    return Failure{"the alert has no button \"" + title + "\""};
}

Result<void> tapSheetButton(const std::string& title) {
    FOUNDATION_TRY(settle());
    auto shown = UIActionSheet::shownSheets();
    if (shown.empty()) return Failure{"no action sheet on screen"};
    auto& s = shown.back();
    for (long i = 0; i < s->numberOfButtons(); ++i)
        if (s->buttonTitleAtIndex(i) == title) {
            s->tapButtonAtIndex(i);
            return {};
        }
    return Failure{"the action sheet has no button \"" + title + "\""};
}

namespace {
// A point of `catcher` where a touch lands on the catcher itself.
bool pointOn(UIView* catcher, CGPoint& out) {
    UIWindow* w = keyWindow();
    CGRect b = catcher->bounds();
    // Fractions of the width and height, read in pairs: the bottom edge first, then the top
    // corners, the centre and the sides. On a catcher of 320 by 480 the first try is (6.4, 470.4).
    // Staying 2% inside matters because the far edges do not belong to the bounds.
    const double fx[] = {0.02, 0.98, 0.5, 0.02, 0.98, 0.5, 0.02, 0.98};
    const double fy[] = {0.98, 0.98, 0.98, 0.02, 0.02, 0.5, 0.5, 0.2};
    for (int k = 0; k < 8; ++k) {
        CGPoint p = catcher->convertPointToView({b.minX() + b.size.width * fx[k], b.minY() + b.size.height * fy[k]},
                                                nullptr);
        Value hit = objc::send(w, "hitTest:withEvent:", w->convertPointFromView(p, nullptr), Value());
        // Unlike touchOn, a hit on a subview is not enough: the touch must reach the catcher
        // itself.
        if (hit.object() == catcher) {
            out = p;
            return true;
        }
    }
    return false;
}
}  // namespace

Result<void> tapOutside() {
    FOUNDATION_TRY(settle());
    auto popovers = UIPopoverController::visiblePopovers();
    if (!popovers.empty()) {
        UIView* dim = popovers.back()->dimmingView();
        CGPoint p;
        if (dim && pointOn(dim, p)) return tapAt(p);
    }
    // A full-size button without title or image behind something (a balloon's mask).
    for (UIView* v : visibleViews()) {
        auto* b = dynamic_cast<UIButton*>(v);
        if (!b || !b->superview() || !b->currentTitle().empty() || b->currentImage()) continue;
        if (!(b->frame() == b->superview()->bounds())) continue;
        CGPoint p;
        if (pointOn(b, p)) return tapAt(p);
    }
    // A panel's dimmed area, which closes the panel when tapped.
    for (UIView* v : visibleViews()) {
        CGPoint p;
        if (isDimmedArea(v) && pointOn(v, p)) return tapAt(p);
    }
    return Failure{"nothing to tap outside of"};
}

Result<void> longPressBar() {
    FOUNDATION_TRY(settle());
    UINavigationBar* bar = nullptr;
    for (UIView* v : visibleViews())
        if ((bar = dynamic_cast<UINavigationBar*>(v))) break;
    if (!bar) return Failure{"no navigation bar on screen"};
    CGPoint p;
    if (!pointOn(bar, p)) return Failure{"no free place on the navigation bar"};
    return longPressAt(p);
}

Result<void> rotate() {
    FOUNDATION_TRY(settle());
    return rotate(UIInterfaceOrientationIsLandscape(Screen::orientation()) ? UIInterfaceOrientationPortrait
                                                                           : UIInterfaceOrientationLandscapeLeft);
}

Result<void> rotate(UIInterfaceOrientation o) {
    FOUNDATION_TRY(settle());
    if (!keyWindow()) return Failure{"no window on screen"};
    if (o == Screen::orientation()) return {};
    if (!UIApplication::sharedApplication()->rotateTo(o)) return Failure{"the screen does not turn that way"};
    return {};
}

// --- reading ---

namespace {
std::string num(double v) {
    char buf[32];
    // %g drops needless zeros: 320.0 prints as "320" and 0.5 as "0.5", with at most six
    // significant digits.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string items(const std::vector<Ref<UIBarButtonItem>>& list) {
    std::string out = "[";
    bool first = true;
    for (auto& i : list) {
        if (i->isSpace()) continue;
        if (!first) out += ", ";
        first = false;
        if (i->customView() && i->displayTitle().empty())
            out += "<" + i->customView()->treeLabel() + (infoButtonIn(i->customView()) ? " info" : "") + ">";
        else out += i->displayTitle();
        if (!i->isEnabled()) out += " (disabled)";
    }
    return out + "]";
}

// Declared ahead because dump and dumpTable call each other.
void dumpTable(UITableView* table, int depth, std::ostringstream& out);

void dump(UIView* v, int depth, std::ostringstream& out) {
    if (!isShown(v)) return;
    std::string pad(std::size_t(depth) * 2, ' ');
    if (UIViewController* vc = v->viewController()) {
        out << pad << "controller " << objc::className(vc);
        if (!vc->title().empty()) out << " \"" << vc->title() << "\"";
        out << "\n";
    }
    CGRect f = v->frame();
    out << pad << v->treeLabel() << " (" << num(f.minX()) << " " << num(f.minY()) << " " << num(f.size.width) << " "
        << num(f.size.height) << ")";
    if (v->alpha() < 1) out << " alpha=" << num(v->alpha());
    if (auto* bar = dynamic_cast<UINavigationBar*>(v)) {
        if (auto* top = bar->topItem()) {
            if (!top->leftItems().empty()) out << " left=" << items(top->leftItems());
            if (!top->rightItems().empty()) out << " right=" << items(top->rightItems());
        }
        if (bar->backButton()) out << " back";
    }
    if (auto* tb = dynamic_cast<UIToolbar*>(v)) out << " items=" << items(tb->itemList());
    if (!v->gestureRecognizers().empty()) {
        out << " gestures=[";
        bool first = true;
        for (auto& g : v->gestureRecognizers()) {
            out << (first ? "" : ", ")
                << (g->isLongPress() ? "longpress:"
                    : g->isTap()     ? "tap:"
                                     : "gesture:")
                << g->targetSummary();
            first = false;
        }
        out << "]";
    }
    if (isInfoButton(v)) out << " info";
    out << "\n";
    if (auto* table = dynamic_cast<UITableView*>(v)) dumpTable(table, depth, out);
    else
        for (auto& s : v->subviews()) dump(s.get(), depth + 1, out);
}

// A table's own views, then its rows in order; the rows of a section with a
// header title go under a `section "TITLE"` line with the header's view.
void dumpTable(UITableView* table, int depth, std::ostringstream& out) {
    // Cells are grouped by section, while `placed` remembers cells and headers so that the pass
    // over plain subviews does not print them as well.
    std::map<long, std::vector<UIView*>> cells;
    std::set<UIView*> placed;
    for (auto& [path, cell] : table->visibleRows()) {
        cells[path->section()].push_back(cell.get());
        placed.insert(cell.get());
    }
    for (long s = 0; s < table->numberOfSections(); ++s)
        if (UIView* h = table->headerViewForSection(s)) placed.insert(h);
    for (auto& sub : table->subviews())
        if (!placed.count(sub.get())) dump(sub.get(), depth + 1, out);
    // A scrolled table's bounds start at its content offset, so they can be compared directly with
    // the section rectangles.
    CGRect shown = table->bounds();
    for (long s = 0; s < table->numberOfSections(); ++s) {
        std::string title = table->titleForHeaderInSection(s);
        int rowDepth = depth + 1;
        if (!title.empty()) {
            CGRect r = table->rectForSection(s);
            // A titled section wholly outside the shown part is skipped: with 400 to 800 shown,
            // one ending at 400 is left out. Sections without a title need no such test, as they
            // print only visible cells.
            if (r.maxY() <= shown.minY() || r.minY() >= shown.maxY()) continue;
            out << std::string(std::size_t(depth + 1) * 2, ' ') << "section \"" << title << "\"\n";
            rowDepth = depth + 2;
            if (UIView* h = table->headerViewForSection(s)) dump(h, rowDepth, out);
        }
        for (UIView* c : cells[s]) dump(c, rowDepth, out);
    }
}
}  // namespace

std::string screenTree() {
    std::ostringstream out;
    UIWindow* w = keyWindow();
    if (!w) return "no window\n";
    // Pending layout is carried out first, so the printed frames are current.
    w->layoutIfNeeded();
    dump(w, 0, out);
    out << alerts();
    return out.str();
}

std::string alerts() {
    std::ostringstream out;
    for (auto& a : UIAlertView::shownAlerts()) {
        out << "alert \"" << a->title() << "\"";
        if (!a->message().empty()) out << " message \"" << a->message() << "\"";
        out << " buttons:";
        for (auto& b : a->buttonTitles()) out << " [" << b << "]";
        out << "\n";
    }
    for (auto& s : UIActionSheet::shownSheets()) {
        out << "sheet \"" << s->title() << "\" buttons:";
        for (long i = 0; i < s->numberOfButtons(); ++i) {
            out << " [" << s->buttonTitleAtIndex(i);
            // Marks the special buttons by index, so a script can tell them apart whatever their
            // titles.
            if (i == s->cancelButtonIndex()) out << " (cancel)";
            if (i == s->destructiveButtonIndex()) out << " (destructive)";
            out << "]";
        }
        out << "\n";
    }
    return out.str();
}

// Draws the screen as it stands, after layout but without settling first.
Result<void> screenshot(const std::string& pngPath) {
    UIWindow* w = keyWindow();
    if (!w) return Failure{"no window on screen"};
    w->layoutIfNeeded();
    if (!renderViewTree(w, pngPath)) return Failure{"cannot write " + pngPath};
    return {};
}

}  // namespace automation

#pragma once
// Acting as the user: find what a user sees, touch it, and read the screen.
// Every action answers a Result whose error says what was not on screen.
// Touches go through hit testing from the key window, so what covers a view
// gets the touch, as on the device.
#include <functional>
#include <string>
#include <vector>

#include "uikit/uikit_types.h"

namespace uikit {
class UIView;
}

namespace automation {

struct Result {
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static Result fail(std::string why) { return Result{std::move(why)}; }
};

// --- finders ---
// A named finder answers the view that a user would touch, or none.
using Finder = std::function<uikit::UIView*()>;
void registerFinder(const std::string& name, Finder finder);
std::vector<std::string> finderNames();
uikit::UIView* find(const std::string& name);

// Views on screen (not hidden, not transparent), topmost first.
std::vector<uikit::UIView*> visibleViews();
// The view to touch for a bar item titled so, or named by its system
// item's word; "info" also names an item whose custom view is (or holds)
// an info button, and answers that button.
uikit::UIView* findBarItemView(const std::string& titleOrSystemName);
uikit::UIView* findButton(long tag);
uikit::UIView* findButton(const std::string& title);
// A row shown now whose title or detail line is `text`.
uikit::UIView* findRow(const std::string& text);

// --- touches ---
Result tapAt(uikit::CGPoint windowPoint);
Result tapView(uikit::UIView* view);
Result longPressAt(uikit::CGPoint windowPoint);
Result longPressView(uikit::UIView* view);

// Fails when the item is disabled rather than tapping it for nothing.
Result tapBarItem(const std::string& titleOrSystemName);
Result tapButton(long tag);
Result tapButton(const std::string& title);
// A row is looked for among the shown rows first, then by paging through
// the tables on screen (each left where it was when the row is not there),
// and scrolled fully into view. A non-empty `section` restricts the search
// to the sections whose header title it is.
Result tapRow(const std::string& text, const std::string& section = {});
Result tapBack();
Result tapNamed(const std::string& finderName);
Result longPress(uikit::UIView* view);
Result longPressRow(const std::string& text, const std::string& section = {});
// A long press on the back button: recognisers of the bar see it while the
// button is held down.
Result longPressBack();
// A long press on the topmost navigation bar away from its buttons.
Result longPressBar();
Result longPressNamed(const std::string& finderName);
Result swipeRow(const std::string& text, const std::string& section = {});
Result confirmDelete();
Result tapAlertButton(const std::string& title);
Result tapSheetButton(const std::string& title);
// Taps beside the topmost popover or balloon: on its dimming view or the
// full-size mask button behind it.
Result tapOutside();
// Turns the device to the orientation, or between portrait and landscape.
Result rotate();
Result rotate(uikit::UIInterfaceOrientation orientation);

// --- reading ---
// The key window as an indented tree: controllers, views with frames in
// their superview, titles, bar items, rows; then the alerts and sheets.
// A table's rows of a titled section are nested under `section "TITLE"`.
std::string screenTree();
// The alerts and action sheets shown, one per line with their buttons.
std::string alerts();
Result screenshot(const std::string& pngPath);

}  // namespace automation

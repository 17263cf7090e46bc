#pragma once
// Acting as the user: find what a user sees, touch it, and read the screen.
// Every action answers a foundation::Result<void> whose failure says, in the
// words a script prints, what was not on screen.
// Touches go through hit testing from the key window, so what covers a view
// gets the touch, as on the device.
#include <functional>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "uikit/uikit_types.h"

namespace uikit {
class UIView;
}

namespace automation {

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
foundation::Result<void> tapAt(uikit::CGPoint windowPoint);
foundation::Result<void> tapView(uikit::UIView* view);
foundation::Result<void> longPressAt(uikit::CGPoint windowPoint);
foundation::Result<void> longPressView(uikit::UIView* view);

// Fails when the item is disabled rather than tapping it for nothing.
foundation::Result<void> tapBarItem(const std::string& titleOrSystemName);
foundation::Result<void> tapButton(long tag);
foundation::Result<void> tapButton(const std::string& title);
// A row is looked for among the shown rows first, then by paging through
// the tables on screen (each left where it was when the row is not there),
// and scrolled fully into view. A non-empty `section` restricts the search
// to the sections whose header title it is; without one, a text shown in
// rows of several sections of the table is an error naming them.
foundation::Result<void> tapRow(const std::string& text, const std::string& section = {});
// Under a panel's dimmed area the touch lands on the dimming, as on the
// device.
foundation::Result<void> tapBack();
foundation::Result<void> tapNamed(const std::string& finderName);
foundation::Result<void> longPress(uikit::UIView* view);
foundation::Result<void> longPressRow(const std::string& text, const std::string& section = {});
// A long press on the back button: recognisers of the bar see it while the
// button is held down.
foundation::Result<void> longPressBack();
// A long press on the topmost navigation bar away from its buttons.
foundation::Result<void> longPressBar();
foundation::Result<void> longPressNamed(const std::string& finderName);
foundation::Result<void> swipeRow(const std::string& text, const std::string& section = {});
foundation::Result<void> confirmDelete();
foundation::Result<void> tapAlertButton(const std::string& title);
foundation::Result<void> tapSheetButton(const std::string& title);
// Taps beside the topmost popover, balloon or panel: on its dimming view,
// the full-size mask button behind it, or the area a panel dims.
foundation::Result<void> tapOutside();
// Turns the device to the orientation, or between portrait and landscape.
foundation::Result<void> rotate();
foundation::Result<void> rotate(uikit::UIInterfaceOrientation orientation);

// --- reading ---
// The key window as an indented tree: controllers, views with frames in
// their superview, titles, bar items, rows; then the alerts and sheets.
// A table's rows of a titled section are nested under `section "TITLE"`.
std::string screenTree();
// The alerts and action sheets shown, one per line with their buttons.
std::string alerts();
foundation::Result<void> screenshot(const std::string& pngPath);

}  // namespace automation

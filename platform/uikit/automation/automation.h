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

namespace uikit::automation {

struct Result {
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static Result fail(std::string why) { return Result{std::move(why)}; }
};

// --- finders ---
// A named finder answers the view that a user would touch, or none.
using Finder = std::function<UIView*()>;
void registerFinder(const std::string& name, Finder finder);
std::vector<std::string> finderNames();
UIView* find(const std::string& name);

// Views on screen (not hidden, not transparent), topmost first.
std::vector<UIView*> visibleViews();
UIView* findBarItemView(const std::string& titleOrSystemName);
UIView* findButton(long tag);
UIView* findButton(const std::string& title);
UIView* findRow(const std::string& text);

// --- touches ---
Result tapAt(CGPoint windowPoint);
Result tapView(UIView* view);
Result longPressAt(CGPoint windowPoint);
Result longPressView(UIView* view);

Result tapBarItem(const std::string& titleOrSystemName);
Result tapButton(long tag);
Result tapButton(const std::string& title);
Result tapRow(const std::string& text);
Result tapBack();
Result tapNamed(const std::string& finderName);
Result longPress(UIView* view);
Result longPressRow(const std::string& text);
Result longPressBack();
Result longPressNamed(const std::string& finderName);
Result swipeRow(const std::string& text);
Result confirmDelete();
Result tapAlertButton(const std::string& title);
Result tapSheetButton(const std::string& title);
// Taps beside the topmost popover or balloon: on its dimming view or the
// full-size mask button behind it.
Result tapOutside();
// Turns the device to the orientation, or between portrait and landscape.
Result rotate();
Result rotate(UIInterfaceOrientation orientation);

// --- reading ---
// The key window as an indented tree: controllers, views with frames in
// their superview, titles, bar items, rows; then the alerts and sheets.
std::string screenTree();
// The alerts and action sheets shown, one per line with their buttons.
std::string alerts();
Result screenshot(const std::string& pngPath);

}  // namespace uikit::automation

/*
 * Translates between points of the window and things a script can name. `swipe at` turns its point
 * into a row title by a hit test and leaves the rest to the title-based swipeRow, while `longpress
 * at` hands its point on as it is. The `where` verbs go the other way, from a name to a printed
 * centre and size; they only read, so they are registered as not acting and run without waiting
 * for the screen to settle.
 */
#include "automation/point_verbs.h"

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "automation/script.h"
#include "automation/verb_args.h"
#include "automation/web_verbs.h"
#include "uikit/controls/ui_control.h"
#include "uikit/tables/ui_table_view.h"
#include "uikit/web/ui_web_view.h"
#include "uikit/views/ui_window.h"

namespace automation {

namespace {

using Args = VerbArgs;
using foundation::Failure;
using foundation::Result;

// The title of the table row under the point, empty when none is there.
std::string rowTitleAt(objc::CGPoint p) {
    uikit::UIWindow* w = uikit::UIApplication::sharedApplication()->keyWindow();
    if (!w) return {};
    // A null view stands for window coordinates. The hit test answers the deepest view at the
    // point, often a label inside a cell, hence the walk up through the superviews.
    objc::Value hit = objc::send(w, "hitTest:withEvent:", w->convertPointFromView(p, nullptr), objc::Value());
    for (auto* v = hit.as<uikit::UIView>(); v; v = v->superview())
        if (auto* cell = dynamic_cast<uikit::UITableViewCell*>(v))
            return cell->textLabel() ? cell->textLabel()->text() : std::string();
    return {};
}

// "NAME at X Y (W x H)": the centre and size of the view in the window.
Result<void> placeOf(uikit::UIView* v, const std::string& name, std::ostream& out) {
    // A view may exist without being in a window, and then it has no place to report.
    if (!v || !v->window()) return Failure{name + " is not on screen"};
    const objc::CGRect r = v->convertRectToView(v->bounds(), nullptr);
    // The casts drop the fraction: a view at x 10 that is 45 wide has its middle at 32.5 and
    // prints 32.
    out << name << " at " << static_cast<long>(r.midX()) << " " << static_cast<long>(r.midY()) << " ("
        << static_cast<long>(r.size.width) << " x " << static_cast<long>(r.size.height) << ")\n";
    return {};
}

}  // namespace

void registerPointVerbs() {
    static const bool once = [] {
        Script::registerVerb("longpress at",
                             [](const Args& a, Script::Context&) -> Result<void> {
                                 auto p = point(a, "longpress at");
                                 return p ? longPressAt(*p) : p.error();
                             },
                             {"X Y", "holds a finger on the window at that point"});
        Script::registerVerb("swipe at",
                             [](const Args& a, Script::Context& ctx) -> Result<void> {
                                 auto p = point(a, "swipe at");
                                 if (!p) return p.error();
                                 // From here on only the title counts. A cell without a text label
                                 // gives an empty one, just like a point with no cell, and both
                                 // end in the failure below.
                                 const std::string title = rowTitleAt(*p);
                                 if (title.empty()) return Failure{"no row there to swipe"};
                                 // Written before the swipe, so the output names the row even when
                                 // the swipe then fails.
                                 ctx.out << "swipe row \"" << title << "\"\n";
                                 return swipeRow(title);
                             },
                             {"X Y", "swipes across the row at that point of the window"});
        // Where to point at something a script names.
        Script::registerVerb("where item",
                             [](const Args& a, Script::Context& ctx) {
                                 return placeOf(findBarItemView(joined(a)), "item \"" + joined(a) + "\"", ctx.out);
                             },
                             {"\"TITLE\"|WORD", "prints where the bar item is in the window", false});
        Script::registerVerb("where row",
                             [](const Args& a, Script::Context& ctx) {
                                 return placeOf(findRow(joined(a)), "row \"" + joined(a) + "\"", ctx.out);
                             },
                             {"\"TEXT\"", "prints where the row is in the window", false});
        Script::registerVerb(
            "where page",
            [](const Args& a, Script::Context& ctx) -> Result<void> {
                uikit::UIWebView* web = shownWebView();
                if (!web || !web->window()) return Failure{"no web page on screen"};
                // A control of the page is no view of its own, so placeOf cannot serve. The frame
                // is in the web view's coordinates and has to be converted before it is printed in
                // the same form.
                auto frame = web->frameOfControl(joined(a));
                if (!frame) return frame.error();
                const objc::CGRect r = web->convertRectToView(*frame, nullptr);
                ctx.out << "page \"" << joined(a) << "\" at " << static_cast<long>(r.midX()) << " "
                        << static_cast<long>(r.midY()) << " (" << static_cast<long>(r.size.width) << " x "
                        << static_cast<long>(r.size.height) << ")\n";
                return {};
            },
            {"\"TEXT\"", "prints where the page's link or button of that text is drawn in the window", false});
        // Gets what the longer `where` verbs leave over, as the longest match wins: `where
        // shutter` comes here, `where row "A"` does not.
        Script::registerVerb(
            "where", [](const Args& a, Script::Context& ctx) { return placeOf(find(joined(a)), joined(a), ctx.out); },
            {"NAME", "prints where the named thing is in the window", false});
        return true;
    }();
    (void)once;
}

}  // namespace automation

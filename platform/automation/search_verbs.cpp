/*
 * Puts text into the first search bar found among the visible views, presses its search button and
 * lets the main run loop work off what follows. The verb checks its arguments first, so a
 * malformed line fails before the screen is touched.
 */
#include "automation/search_verbs.h"

#include "automation/cover.h"
#include "automation/script.h"
#include "foundation/run_loop.h"
#include "uikit/controls/ui_search_bar.h"
#include "uikit/tables/ui_table_view.h"

namespace automation {

using foundation::Failure;
using foundation::Result;
using namespace uikit;

Result<void> searchFor(const std::string& text) {
    if (std::string modal = modalCover(); !modal.empty()) return Failure{"the search field is covered by " + modal};
    UISearchBar* bar = nullptr;
    for (UIView* v : visibleViews())
        if ((bar = dynamic_cast<UISearchBar*>(v))) break;
    if (!bar) return Failure{"no search field on screen"};
    // The handlers run below may rebuild the screen, so a reference is held until the function
    // returns.
    Ref<UISearchBar> keep(bar);
    // A table's search field lies above its rows until the list is pulled down.
    if (auto* table = dynamic_cast<UITableView*>(bar->superview())) table->setContentOffset({0, 0});
    bar->setText(text);
    bar->searchButtonClicked();
    foundation::RunLoop::main().runUntilIdle(60);
    return {};
}

void registerSearchVerbs() {
    using Args = std::vector<Token>;
    using Ctx = Script::Context;
    Script::registerVerb(
        "search",
        [](const Args& a, Ctx&) -> Result<void> {
            // Words are not joined here: `search old mail` arrives as two tokens and is refused,
            // while `search "old mail"` is one text.
            if (a.size() != 1)
                return Failure{a.empty() ? "missing search text" : "search takes one text (quote one with spaces)"};
            if (a[0].text.empty()) return Failure{"the search text is empty"};
            return searchFor(a[0].text);
        },
        {"TEXT", "types the text into the search field of the shown list and confirms it"});
}

}  // namespace automation

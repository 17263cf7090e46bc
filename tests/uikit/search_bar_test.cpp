// A table's header view above its rows, scrolled out of sight until pulled
// down, and a search bar in it confirmed by the `search` verb.
#include <sstream>

#include "automation/automation.h"
#include "automation/register.h"
#include "automation/script.h"
#include "ui_fixture.h"
#include "uikit/controls/ui_search_bar.h"
#include "uikit/tables/ui_table_view.h"

namespace uitest {
namespace {

class Searched : public UITableViewController {
public:
    using UITableViewController::UITableViewController;
    std::vector<std::string> confirmed;
    // Thirty rows of 44 points make 1320, enough content for the table to scroll its header away.
    long numberOfRows(const Value&, long) { return 30; }
    Ref<UITableViewCell> cellFor(UITableView* table, NSIndexPath* path) {
        // The queue may have no cell to give, and then one is made. The text is set either way,
        // because a reused cell still carries the text of its former row.
        auto cell = table->dequeueReusableCellWithIdentifier("Row");
        if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, "Row");
        cell->textLabel()->setText("Row " + std::to_string(path->row()));
        return cell;
    }
    // Appends, so a search confirmed twice would show as two entries.
    void searchClicked(UISearchBar* bar) { confirmed.push_back(bar->text()); }
};

Ref<Searched> searchedController(bool withBar) {
    // A function's static is initialised once, so the class is registered a single time however
    // often the tests call this.
    static const bool done = [] {
        objc::ClassBuilder<Searched>("TestSearchedController", "UITableViewController")
            .method<&Searched::numberOfRows>("tableView:numberOfRowsInSection:")
            .method<&Searched::cellFor>("tableView:cellForRowAtIndexPath:")
            .method<&Searched::searchClicked>("searchBarSearchButtonClicked:");
        return true;
    }();
    (void)done;
    auto c = objc::make<Searched>(UITableViewStylePlain);
    if (withBar) {
        auto bar = UISearchBar::create();
        bar->setPlaceholder("Search");
        // The controller is the bar's delegate, which is how a confirmed search reaches
        // searchClicked.
        bar->setDelegate(Value(c.get()));
        c->tableView()->setTableHeaderView(bar);
    }
    return c;
}

TEST_F(UIFixture, AHeaderViewLiesAboveTheRowsScrolledJustOutOfSight) {
    auto plain = searchedController(false);
    auto headed = searchedController(true);
    UITableView* table = headed->tableView();
    // Neither table is shown in a window, so both are loaded by hand before their geometry is
    // read.
    table->loadIfNeeded();
    plain->tableView()->loadIfNeeded();
    // The offset equals the header's height. Row 0 starts at 44 in the content, so it appears at
    // 44 - 44 = 0, the top of the table.
    EXPECT_EQ(table->contentOffset().y, 44);
    auto first = NSIndexPath::create(0, 0);
    EXPECT_EQ(table->rectForRowAtIndexPath(first.get()).minY(), 44);
    EXPECT_EQ(plain->tableView()->rectForRowAtIndexPath(first.get()).minY(), 0);
    // The rows are the same in both tables, so the header accounts for the whole difference.
    EXPECT_EQ(table->contentSize().height, plain->tableView()->contentSize().height + 44);
    // Pulled down, the header shows across the table's width.
    table->setContentOffset({0, 0});
    CGRect header = table->tableHeaderView()->frame();
    EXPECT_EQ(header.minY(), 0);
    EXPECT_EQ(header.size.width, table->bounds().size.width);
    // With the offset at 0 the first row lies right under the header, and it still has its cell.
    EXPECT_NE(table->cellForRowAtIndexPath(first.get()), nullptr);
}

TEST_F(UIFixture, TheSearchVerbTypesIntoTheShownSearchFieldAndConfirms) {
    automation::registerVerbs();
    auto c = searchedController(true);
    show(UINavigationController::create(c));
    runLoop();
    std::ostringstream out, err;
    // The apostrophe, the ampersand and the characters outside ASCII have to pass unchanged
    // through the script, the field and the printed tree.
    EXPECT_EQ(automation::Script().runText("search \"O'Brien & 写真\"\nprint screen\n", out, err), 0) << err.str();
    EXPECT_EQ(c->confirmed, (std::vector<std::string>{"O'Brien & 写真"}));
    // The table started at 44 with the field hidden, so the verb itself did the scrolling.
    EXPECT_EQ(c->tableView()->contentOffset().y, 0) << "pulled down to the field";
    EXPECT_NE(out.str().find("UISearchBar \"O'Brien & 写真\""), std::string::npos) << out.str();
}

TEST_F(UIFixture, TheSearchVerbWithoutASearchFieldSaysSo) {
    automation::registerVerbs();
    auto c = searchedController(false);
    show(UINavigationController::create(c));
    runLoop();
    // The second row has neither a text nor a field on screen and complains of the text: the
    // argument is checked before the screen is searched.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"search \"x\"\n", "no search field on screen"},
        {"search\n", "missing search text"},
    };
    for (const auto& k : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(automation::Script().runText(k.line, out, err), 1) << k.line;
        // Looks for a part of the error only, so the text around it may vary.
        EXPECT_NE(err.str().find(k.error), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace uitest

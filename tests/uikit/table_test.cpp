// Table views: reuse, visible rows, selection, row changes, swipe-to-delete.
#include "ui_fixture.h"
#include "uikit/automation/automation.h"
#include "uikit/tables/ui_table_view.h"

namespace uitest {
namespace {

// A data source over a list of names, answering by message send.
class Names : public UITableViewController {
public:
    using UITableViewController::UITableViewController;
    std::vector<std::string> names;
    int made = 0, reused = 0;
    std::vector<long> selected, committed;
    std::string deleteTitle = "Delete";
    long numberOfRows(const Value&, long) { return long(names.size()); }
    Ref<UITableViewCell> cellFor(UITableView* table, NSIndexPath* path) {
        auto cell = table->dequeueReusableCellWithIdentifier("Name");
        if (cell) ++reused;
        else {
            cell = UITableViewCell::create(UITableViewCellStyleSubtitle, "Name");
            ++made;
        }
        cell->textLabel()->setText(names[std::size_t(path->row())]);
        cell->detailTextLabel()->setText("row " + std::to_string(path->row()));
        return cell;
    }
    void didSelect(UITableView* table, NSIndexPath* path) {
        selected.push_back(path->row());
        table->deselectRowAtIndexPathAnimated(path, true);
    }
    bool canEdit(const Value&, NSIndexPath* path) { return path->row() != 0; }
    void commit(UITableView* table, long style, NSIndexPath* path) {
        if (style != UITableViewCellEditingStyleDelete) return;
        committed.push_back(path->row());
        names.erase(names.begin() + path->row());
        table->deleteRowsAtIndexPathsWithRowAnimation(Value(Ref<NSIndexPath>(path)), UITableViewRowAnimationLeft);
    }
    std::string titleForDelete(const Value&, const Value&) { return deleteTitle; }
};

void registerNames() {
    static bool done = [] {
        objc::ClassBuilder<Names>("TestNamesController", "UITableViewController")
            .method<&Names::numberOfRows>("tableView:numberOfRowsInSection:")
            .method<&Names::cellFor>("tableView:cellForRowAtIndexPath:")
            .method<&Names::didSelect>("tableView:didSelectRowAtIndexPath:")
            .method<&Names::canEdit>("tableView:canEditRowAtIndexPath:")
            .method<&Names::commit>("tableView:commitEditingStyle:forRowAtIndexPath:")
            .method<&Names::titleForDelete>("tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:");
        return true;
    }();
    (void)done;
}

Ref<Names> namesController(int count) {
    registerNames();
    auto c = objc::make<Names>(UITableViewStylePlain);
    for (int i = 0; i < count; ++i) c->names.push_back("Name " + std::to_string(i));
    return c;
}

TEST_F(UIFixture, OnlyVisibleRowsGetCellsAndScrolledAwayCellsAreReused) {
    auto c = namesController(100);
    show(UINavigationController::create(c));
    UITableView* table = c->tableView();
    // 480 - 20 status bar - 44 navigation bar = 416 points: rows 0..9 show.
    EXPECT_EQ(table->bounds().size.height, 416);
    auto rows = table->visibleRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(c->made, 10);
    EXPECT_EQ(rows.back().second->textLabel()->text(), "Name 9");
    EXPECT_EQ(table->contentSize().height, 4400);

    std::set<UITableViewCell*> before;
    for (auto& [p, cell] : rows) before.insert(cell.get());
    table->setContentOffset({0, 44 * 50});
    rows = table->visibleRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().first->row(), 50);
    EXPECT_EQ(rows.front().second->textLabel()->text(), "Name 50");
    // No new cells were made: the ones that scrolled away came back.
    EXPECT_EQ(c->made, 10);
    EXPECT_EQ(c->reused, 10);
    for (auto& [p, cell] : rows) EXPECT_TRUE(before.count(cell.get()));
    EXPECT_EQ(table->indexPathForCell(rows[3].second.get())->row(), 53);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::create(0, 0).get()), nullptr);
}

TEST_F(UIFixture, TappingARowSelectsItThroughTheDelegate) {
    auto c = namesController(5);
    show(UINavigationController::create(c));
    ASSERT_TRUE(automation::tapRow("Name 3"));
    ASSERT_TRUE(automation::tapRow("row 1"));  // the detail text finds the row too
    EXPECT_EQ(c->selected, (std::vector<long>{3, 1}));
    EXPECT_EQ(c->tableView()->indexPathForSelectedRow(), nullptr);
    EXPECT_FALSE(automation::tapRow("Name 9"));
    EXPECT_NE(automation::tapRow("Name 9").error.find("no row \"Name 9\""), std::string::npos);
}

TEST_F(UIFixture, SwipeToDeleteShowsTheTitleAndCommitsOnConfirm) {
    auto c = namesController(4);
    c->deleteTitle = "Link";
    show(UINavigationController::create(c));
    EXPECT_FALSE(automation::swipeRow("Name 0"));  // the data source says it cannot be edited
    ASSERT_TRUE(automation::swipeRow("Name 2"));
    EXPECT_NE(automation::screenTree().find("UIButton \"Link\""), std::string::npos);
    ASSERT_TRUE(automation::confirmDelete());
    EXPECT_EQ(c->committed, (std::vector<long>{2}));
    UITableView* table = c->tableView();
    ASSERT_FALSE(table->rowChanges().empty());
    EXPECT_EQ(table->rowChanges().back().kind, "delete");
    EXPECT_EQ(table->rowChanges().back().animation, UITableViewRowAnimationLeft);
    EXPECT_TRUE(table->inconsistencies().empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(automation::findRow("Name 2"), nullptr);
    EXPECT_NE(automation::findRow("Name 3"), nullptr);
    // A tap while a delete button shows only hides it.
    ASSERT_TRUE(automation::swipeRow("Name 1"));
    ASSERT_TRUE(automation::tapRow("Name 3"));
    EXPECT_TRUE(c->selected.empty());
    EXPECT_FALSE(automation::confirmDelete());
}

TEST_F(UIFixture, RowChangesThatDoNotMatchTheDataSourceAreReported) {
    auto c = namesController(3);
    show(UINavigationController::create(c));
    UITableView* table = c->tableView();
    c->names.push_back("New");
    table->insertRowsAtIndexPathsWithRowAnimation(Value(NSIndexPath::create(3, 0)), UITableViewRowAnimationBottom);
    EXPECT_TRUE(table->inconsistencies().empty());
    EXPECT_NE(automation::findRow("New"), nullptr);
    // Claiming a deletion that the data source did not make.
    table->deleteRowsAtIndexPathsWithRowAnimation(Value(NSIndexPath::create(0, 0)), UITableViewRowAnimationTop);
    ASSERT_EQ(table->inconsistencies().size(), 1u);
    // The table shows what the data source says all the same.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    // A move keeps the count.
    std::swap(c->names[0], c->names[3]);
    table->moveRowAtIndexPathToIndexPath(NSIndexPath::create(3, 0).get(), NSIndexPath::create(0, 0).get());
    EXPECT_EQ(table->inconsistencies().size(), 1u);
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::create(0, 0).get())->textLabel()->text(), "New");
}

// Grouped tables with headers from the data source.
class Sections : public UITableViewController {
public:
    using UITableViewController::UITableViewController;
    long sections(const Value&) { return 2; }
    long rows(const Value&, long s) { return s + 1; }
    std::string header(const Value&, long s) { return s == 0 ? "Dropbox" : "Box"; }
    Ref<UITableViewCell> cell(UITableView* t, NSIndexPath* p) {
        auto c = t->dequeueReusableCellWithIdentifier("C");
        if (!c) c = UITableViewCell::create(UITableViewCellStyleDefault, "C");
        c->textLabel()->setText(std::to_string(p->section()) + "/" + std::to_string(p->row()));
        c->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return c;
    }
};

TEST_F(UIFixture, GroupedTablesShowHeadersAndSections) {
    objc::ClassBuilder<Sections>("TestSectionsController", "UITableViewController")
        .method<&Sections::sections>("numberOfSectionsInTableView:")
        .method<&Sections::rows>("tableView:numberOfRowsInSection:")
        .method<&Sections::header>("tableView:titleForHeaderInSection:")
        .method<&Sections::cell>("tableView:cellForRowAtIndexPath:");
    auto c = objc::make<Sections>(UITableViewStyleGrouped);
    show(UINavigationController::create(c));
    EXPECT_EQ(c->tableView()->numberOfSections(), 2);
    std::string tree = automation::screenTree();
    EXPECT_NE(tree.find("UITableView grouped"), std::string::npos);
    auto box = tree.find("UILabel \"Box\""), row11 = tree.find("UITableViewCell \"1/1\" >");
    ASSERT_NE(box, std::string::npos);
    ASSERT_NE(row11, std::string::npos);
    EXPECT_NE(tree.find("UITableViewCell \"0/0\""), std::string::npos);
    auto* first = dynamic_cast<UITableViewCell*>(automation::findRow("1/0"));
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->frame().minY(), automation::findRow("0/0")->frame().maxY() + 40);  // the Box header lies between
}

}  // namespace
}  // namespace uitest

// Table views: reuse, visible rows, selection, row changes, swipe-to-delete.
#include <sstream>

#include "ui_fixture.h"
#include "automation/automation.h"
#include "automation/script.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/tables/ui_table_view.h"

namespace uitest {
namespace {

// A data source over a list of names, answering by message send.
class Names : public UITableViewController {
public:
    using UITableViewController::UITableViewController;
    // The model behind the callbacks. Tests change it directly, so the table learns of a change
    // only when it is told or asks again.
    std::vector<std::string> names;
    // Each cellFor call raises exactly one of these, so their sum is the number of cells the table
    // has asked for.
    int made = 0, reused = 0;
    // Row numbers in the order the callbacks arrived. A committed row is its position before the
    // removal.
    std::vector<long> selected, committed;
    std::string deleteTitle = "Delete";
    long numberOfRows(const Value&, long) { return long(names.size()); }
    Ref<UITableViewCell> cellFor(UITableView* table, NSIndexPath* path) {
        // The identifier here must equal the one given to create below, or a cell that was put
        // aside would not be found again and each request would make a new one.
        auto cell = table->dequeueReusableCellWithIdentifier("Name");
        if (cell) ++reused;
        else {
            cell = UITableViewCell::create(UITableViewCellStyleSubtitle, "Name");
            ++made;
        }
        // Both texts are set on new and reused cells alike, because a reused cell still carries
        // the texts of the row it showed before.
        cell->textLabel()->setText(names[std::size_t(path->row())]);
        // The detail gives each row a second text to be found by: "row 1" belongs to the same cell
        // as "Name 1".
        cell->detailTextLabel()->setText("row " + std::to_string(path->row()));
        return cell;
    }
    void didSelect(UITableView* table, NSIndexPath* path) {
        selected.push_back(path->row());
        // The selection is dropped as soon as it is recorded, which is why the table reports no
        // selected row after a tap.
        table->deselectRowAtIndexPathAnimated(path, true);
    }
    // Row 0 is the one row that refuses editing, so a swipe on "Name 0" has to fail while the
    // others may succeed.
    bool canEdit(const Value&, NSIndexPath* path) { return path->row() != 0; }
    void commit(UITableView* table, long style, NSIndexPath* path) {
        // Other editing styles leave both the record and the model untouched.
        if (style != UITableViewCellEditingStyleDelete) return;
        committed.push_back(path->row());
        // The model loses the row before the table is told. The table compares its announced
        // changes with numberOfRows, so announcing a deletion while the name is still in the list
        // would be recorded as an inconsistency.
        names.erase(names.begin() + path->row());
        table->deleteRowsAtIndexPathsWithRowAnimation(Value(Ref<NSIndexPath>(path)), UITableViewRowAnimationLeft);
    }
    std::string titleForDelete(const Value&, const Value&) { return deleteTitle; }
};

// The initialiser of a function-local static runs once per process, so each test can call this
// without registering the class again.
void registerNames() {
    static bool done = [] {
        objc::ClassBuilder<Names>("TestNamesController", "UITableViewController")
            .method<&Names::numberOfRows>("tableView:numberOfRowsInSection:")
            .method<&Names::cellFor>("tableView:cellForRowAtIndexPath:")
            .method<&Names::didSelect>("tableView:didSelectRowAtIndexPath:")
            .method<&Names::canEdit>("tableView:canEditRowAtIndexPath:")
            .method<&Names::commit>("tableView:commitEditingStyle:forRowAtIndexPath:")
            .method<&Names::titleForDelete>("tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:");
        // The value only gives the static something to hold; the registration is the side effect
        // that matters.
        return true;
    }();
    (void)done;
}

// Registers the class before making an instance. The rows run from "Name 0" to "Name count-1", so
// with 100 rows "Name 99" is the last and "Name 100" does not exist.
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
    // Pairs of index path and cell, from the top down. Row 9 starts at 9 * 44 = 396, inside the
    // 416 points, and row 10 would start at 440, so ten rows count as visible although the last is
    // cut.
    auto rows = table->visibleRows();
    ASSERT_EQ(rows.size(), 10u);
    // One cell for each visible row. The other 90 rows have had none made for them.
    EXPECT_EQ(c->made, 10);
    EXPECT_EQ(rows.back().second->textLabel()->text(), "Name 9");
    // The height covers all rows, with or without cells: 100 * 44 = 4400.
    EXPECT_EQ(table->contentSize().height, 4400);

    // Only the addresses are kept, to compare identity later; the pointers are not followed.
    std::set<UITableViewCell*> before;
    for (auto& [p, cell] : rows) before.insert(cell.get());
    // Offset 2200 puts row 50 exactly at the top. The view then covers 2200 to 2616, and row 59
    // starts at 2596, so again ten rows show and none of them was showing before.
    table->setContentOffset({0, 44 * 50});
    rows = table->visibleRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().first->row(), 50);
    EXPECT_EQ(rows.front().second->textLabel()->text(), "Name 50");
    // No new cells were made: the ones that scrolled away came back.
    EXPECT_EQ(c->made, 10);
    // The first ten requests found nothing to dequeue and this second ten were all served that
    // way, so made stays at 10 while reused goes from 0 to 10.
    EXPECT_EQ(c->reused, 10);
    // The counters show that cells were dequeued; this shows that they are the very objects that
    // held rows 0 to 9.
    for (auto& [p, cell] : rows) EXPECT_TRUE(before.count(cell.get()));
    // The fourth visible row is 50 + 3. A reused cell must answer with its present path, not the
    // one it had before.
    EXPECT_EQ(table->indexPathForCell(rows[3].second.get())->row(), 53);
    // A row out of view has no cell, although the data source still has the row.
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::create(0, 0).get()), nullptr);
}

TEST_F(UIFixture, TappingARowSelectsItThroughTheDelegate) {
    auto c = namesController(5);
    show(UINavigationController::create(c));
    ASSERT_TRUE(automation::tapRow("Name 3"));
    ASSERT_TRUE(automation::tapRow("row 1"));  // the detail text finds the row too
    // The vector keeps the order of the taps, so this checks both which rows were hit and that
    // each tap was delivered once.
    EXPECT_EQ(c->selected, (std::vector<long>{3, 1}));
    // Null because didSelect deselects the row itself.
    EXPECT_EQ(c->tableView()->indexPathForSelectedRow(), nullptr);
    // With five rows the names end at "Name 4", so the lookup fails and the result converts to
    // false.
    EXPECT_FALSE(automation::tapRow("Name 9"));
    EXPECT_NE(foundation::errorText(automation::tapRow("Name 9")).find("no row \"Name 9\""), std::string::npos);
}

TEST_F(UIFixture, SwipeToDeleteShowsTheTitleAndCommitsOnConfirm) {
    auto c = namesController(4);
    // Set before the table is shown, so the data source already answers with it when the swipe
    // asks for a button title.
    c->deleteTitle = "Link";
    show(UINavigationController::create(c));
    EXPECT_FALSE(automation::swipeRow("Name 0"));  // the data source says it cannot be edited
    ASSERT_TRUE(automation::swipeRow("Name 2"));
    EXPECT_NE(automation::screenTree().find("UIButton \"Link\""), std::string::npos);
    // Confirming runs the whole path: the table calls commit, which records row 2, erases the name
    // and announces the deletion, and the checks below read the traces left by each step.
    ASSERT_TRUE(automation::confirmDelete());
    EXPECT_EQ(c->committed, (std::vector<long>{2}));
    UITableView* table = c->tableView();
    // back() on an empty list is undefined, so the test must stop here if no change was recorded.
    ASSERT_FALSE(table->rowChanges().empty());
    EXPECT_EQ(table->rowChanges().back().kind, "delete");
    EXPECT_EQ(table->rowChanges().back().animation, UITableViewRowAnimationLeft);
    // Four rows less one announced deletion is three, which is what the data source now answers.
    EXPECT_TRUE(table->inconsistencies().empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(automation::findRow("Name 2"), nullptr);
    // "Name 3" has moved up to row 2 and must still be found by its text.
    EXPECT_NE(automation::findRow("Name 3"), nullptr);
    // A tap while a delete button shows only hides it.
    ASSERT_TRUE(automation::swipeRow("Name 1"));
    // The tap itself reports success, because the row was found and touched, but it is spent on
    // hiding the button: nothing is selected, and afterwards there is no delete left to confirm.
    ASSERT_TRUE(automation::tapRow("Name 3"));
    EXPECT_TRUE(c->selected.empty());
    EXPECT_FALSE(automation::confirmDelete());
}

// Each row change is checked by its count: the old count plus insertions less deletions must equal
// what the data source now answers. A mismatch is recorded in inconsistencies() and the table goes
// on with the data source's rows.
TEST_F(UIFixture, RowChangesThatDoNotMatchTheDataSourceAreReported) {
    auto c = namesController(3);
    show(UINavigationController::create(c));
    UITableView* table = c->tableView();
    // The model grows first and the announcement follows: 3 + 1 = 4 rows on both sides, so nothing
    // is recorded.
    c->names.push_back("New");
    // create takes the row first and the section second, so this is row 3 of section 0.
    table->insertRowsAtIndexPathsWithRowAnimation(Value(NSIndexPath::create(3, 0)), UITableViewRowAnimationBottom);
    EXPECT_TRUE(table->inconsistencies().empty());
    EXPECT_NE(automation::findRow("New"), nullptr);
    // Claiming a deletion that the data source did not make.
    table->deleteRowsAtIndexPathsWithRowAnimation(Value(NSIndexPath::create(0, 0)), UITableViewRowAnimationTop);
    // The table had 4 rows and was told of one deletion, which makes 3, but the data source still
    // answers 4, so one entry is added.
    ASSERT_EQ(table->inconsistencies().size(), 1u);
    // The table shows what the data source says all the same.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    // A move keeps the count.
    std::swap(c->names[0], c->names[3]);
    table->moveRowAtIndexPathToIndexPath(NSIndexPath::create(3, 0).get(), NSIndexPath::create(0, 0).get());
    // Still the one entry from the false deletion; the move added none.
    EXPECT_EQ(table->inconsistencies().size(), 1u);
    // The swap put "New" first in the model, and the cell at row 0 has to show it after the move.
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::create(0, 0).get())->textLabel()->text(), "New");
}

// Grouped tables with headers from the data source.
class Sections : public UITableViewController {
public:
    using UITableViewController::UITableViewController;
    long sections(const Value&) { return 2; }
    // Section 0 gets one row and section 1 gets two, so the cells read "0/0", "1/0" and "1/1".
    long rows(const Value&, long s) { return s + 1; }
    std::string header(const Value&, long s) { return s == 0 ? "Dropbox" : "Box"; }
    Ref<UITableViewCell> cell(UITableView* t, NSIndexPath* p) {
        auto c = t->dequeueReusableCellWithIdentifier("C");
        if (!c) c = UITableViewCell::create(UITableViewCellStyleDefault, "C");
        // The text holds section and row, so a cell found by its text also tells which path it was
        // made for.
        c->textLabel()->setText(std::to_string(p->section()) + "/" + std::to_string(p->row()));
        // The indicator is what the screen tree prints as " >" after the cell's text.
        c->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return c;
    }
};

TEST_F(UIFixture, GroupedTablesShowHeadersAndSections) {
    // The class is registered before objc::make needs it. The selectors tie plainly named methods
    // to the data source calls, so the C++ names themselves do not matter to the table.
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
    // The search includes the " >", so it also checks that the accessory was set on the cell.
    auto box = tree.find("UILabel \"Box\""), row11 = tree.find("UITableViewCell \"1/1\" >");
    ASSERT_NE(box, std::string::npos);
    ASSERT_NE(row11, std::string::npos);
    EXPECT_NE(tree.find("UITableViewCell \"0/0\""), std::string::npos);
    // A search that fails gives null, and dynamic_cast keeps it null, so the next assertion covers
    // both a missing row and a view of another type.
    auto* first = dynamic_cast<UITableViewCell*>(automation::findRow("1/0"));
    ASSERT_NE(first, nullptr);
    // Compares the top of section 1's first row with the bottom of section 0's only row; a gap of
    // more than 40 points leaves room for the title.
    EXPECT_GT(first->frame().minY(), automation::findRow("0/0")->frame().maxY() + 40);  // the Box header lies between
}

TEST_F(UIFixture, RowsBelowTheFoldOrCutByTheEdgeAreScrolledIntoViewForTheTap) {
    auto c = namesController(100);
    show(UINavigationController::create(c));
    UITableView* table = c->tableView();
    // Row 9 spans 396..440 of 416 points: its centre lies below the table.
    ASSERT_TRUE(automation::tapRow("Name 9"));
    // Row 73 starts at 73 * 44 = 3212, far below the first screen, so it has no cell until the
    // search scrolls to it.
    ASSERT_TRUE(automation::tapRow("Name 73"));
    ASSERT_TRUE(automation::tapRow("row 88"));
    // By now the table stands near row 88, so this tap needs a search back up as well as down.
    ASSERT_TRUE(automation::tapRow("Name 2"));
    EXPECT_EQ(c->selected, (std::vector<long>{9, 73, 88, 2}));
    // Taken after the last successful tap, so it is the position the failing search has to
    // restore.
    CGPoint before = table->contentOffset();
    EXPECT_EQ(foundation::errorText(automation::tapRow("Name 100")), "no row \"Name 100\" on screen");
    EXPECT_EQ(table->contentOffset(), before);  // a search that fails leaves the table where it was
}

// Accounts of four services, every section ending in the same row.
class Accounts : public UITableViewController {
public:
    using UITableViewController::UITableViewController;
    // Each pair is a section title and its account names. With the extra row of each section that
    // makes 2, 3, 2 and 3 rows, ten in all, or 440 points of rows.
    std::vector<std::pair<std::string, std::vector<std::string>>> services{{"Dropbox", {"Robin Quill"}},
                                                                           {"Box", {"Ada Fern", "Ike Moss"}},
                                                                           {"Google Drive", {"Lu Park"}},
                                                                           {"SkyDrive", {"Mo Reed", "Sam Vale"}}};
    std::string chosen;  // drawn with a highlight colour
    // Section and row of each tap in order. Both are needed, since "Add Account" occurs in each
    // section.
    std::vector<std::pair<long, long>> selected;
    static std::string email(std::string name) {
        for (auto& ch : name) ch = ch == ' ' ? '.' : char(std::tolower(static_cast<unsigned char>(ch)));
        return name + "@example.test";
    }
    long sections(const Value&) { return long(services.size()); }
    // One more than the names, for the closing "Add Account" row.
    long rows(const Value&, long s) { return long(services[std::size_t(s)].second.size()) + 1; }
    std::string header(const Value&, long s) { return services[std::size_t(s)].first; }
    Ref<UITableViewCell> cell(UITableView* t, NSIndexPath* p) {
        auto c = t->dequeueReusableCellWithIdentifier("Account");
        if (!c) c = UITableViewCell::create(UITableViewCellStyleSubtitle, "Account");
        auto& names = services[std::size_t(p->section())].second;
        // The row just past the names is the extra one: in "Box" rows 0 and 1 are names and row 2
        // is the extra. This has to be settled before names is indexed below, where row 2 would be
        // out of range.
        bool add = p->row() == long(names.size());
        std::string name = add ? "Add Account" : names[std::size_t(p->row())];
        c->textLabel()->setText(name);
        // Detail, accessory and background are set in both cases, not only when they apply,
        // because a reused cell keeps what its last row gave it; a highlight or an old address
        // would otherwise turn up on another row.
        c->detailTextLabel()->setText(add ? "" : email(name));
        c->setAccessoryType(add ? UITableViewCellAccessoryDisclosureIndicator : UITableViewCellAccessoryNone);
        // The highlight is printed as #ffff99 in the screen tree, since 0.6 * 255 = 153 = 0x99.
        c->setBackgroundColor(name == chosen ? UIColor::colorWithRedGreenBlueAlpha(1, 1, 0.6, 1)
                                             : UIColor::whiteColor());
        return c;
    }
    // Unlike Names, this leaves the row selected, and the screen tree test relies on seeing
    // "selected" on the tapped row.
    void didSelect(UITableView*, NSIndexPath* p) { selected.emplace_back(p->section(), p->row()); }
};

// The accounts in a grouped table: 664 points of content in 416, the
// "SkyDrive" section and Google Drive's last row below the fold.
class AccountsTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // SetUp runs before each test, but the class is to be registered once per process.
        static bool registered = [] {
            objc::ClassBuilder<Accounts>("TestAccountsController", "UITableViewController")
                .method<&Accounts::sections>("numberOfSectionsInTableView:")
                .method<&Accounts::rows>("tableView:numberOfRowsInSection:")
                .method<&Accounts::header>("tableView:titleForHeaderInSection:")
                .method<&Accounts::cell>("tableView:cellForRowAtIndexPath:")
                .method<&Accounts::didSelect>("tableView:didSelectRowAtIndexPath:");
            return true;
        }();
        (void)registered;
        accounts = objc::make<Accounts>(UITableViewStyleGrouped);
        // Set before the table is shown, because cell() reads it while the first cells are being
        // filled.
        accounts->chosen = "Robin Quill";
        show(UINavigationController::create(accounts));
    }
    static std::string run(const std::string& line) {
        std::ostringstream out, err;
        automation::Script().runText(line + "\n", out, err);
        return err.str();
    }
    Ref<Accounts> accounts;
};

TEST_F(AccountsTest, ARowIsTappedInTheSectionNamedByItsHeader) {
    // An empty error marks a case that must succeed, and only then is selects compared. In the
    // failing cases selects is just the default {0, 0} and says nothing.
    struct Case {
        std::string line;
        std::pair<long, long> selects;
        std::string error;
    } cases[] = {
        {"tap row \"Add Account\" in \"Box\"", {1, 2}, ""},
        {"tap row \"Add Account\" in \"Google Drive\"", {2, 1}, ""},
        {"tap row \"Sam Vale\" in SkyDrive", {3, 1}, ""},
        {"tap row \"robin.quill@example.test\" in \"Dropbox\"", {0, 0}, ""},
        {"tap row \"Robin Quill\" in \"Box\"", {}, "line 1: no row \"Robin Quill\" in section \"Box\"\n"},
        {"tap row \"Add Account\" in \"Flickr\"", {}, "line 1: no section \"Flickr\" on screen\n"},
        {"tap row \"Add Account\" in", {}, "line 1: missing section title after in\n"},
        // The same text in several sections, one below the fold: which one is meant is the script's to say.
        {"tap row \"Add Account\"",
         {},
         "line 1: rows \"Add Account\" are in sections \"Dropbox\", \"Box\", \"Google Drive\" and \"SkyDrive\": "
         "say which with in \"SECTION\"\n"},
        // Quotes as editors type them.
        {"tap row \u201CAdd Account\u201D in \u201CBox\u201D", {1, 2}, ""},
        {"tap row \u2018Sam Vale\u2019 in \u201DSkyDrive\u201D", {3, 1}, ""},
    };
    UITableView* table = accounts->tableView();
    for (auto& c : cases) {
        // Each case starts from the top with no selections, since an earlier tap may have scrolled
        // the table and the failing cases expect to end at exactly this offset.
        table->setContentOffset({0, 0});
        accounts->selected.clear();
        EXPECT_EQ(run(c.line), c.error) << c.line;
        if (c.error.empty()) {
            // Compares the whole list, so a second tap, or one in the wrong section, fails as
            // well.
            EXPECT_EQ(accounts->selected, (std::vector<std::pair<long, long>>{c.selects})) << c.line;
        } else {
            EXPECT_TRUE(accounts->selected.empty()) << c.line;
            EXPECT_EQ(table->contentOffset(), CGPointMake(0, 0)) << c.line;  // a failed search scrolls back
        }
    }
}

// Lines of the screen tree and how deep each is indented.
struct TreeLines {
    std::vector<std::string> lines;
    explicit TreeLines(const std::string& tree) {
        std::istringstream in(tree);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    // The first line that reads `text` once indented, or -1.
    long find(const std::string& text) const {
        // Matches a prefix of the line after its indentation, so callers can leave out the frame
        // or end with " (" to show that nothing else comes before it. The length test comes first
        // and skips lines too short to hold the text.
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].size() >= text.size() && lines[k].compare(indent(long(k)), text.size(), text) == 0)
                return long(k);
        return -1;
    }
    // Counts the leading spaces. The index must be that of an existing line, so a -1 from find()
    // may not be passed on.
    std::size_t indent(long k) const { return lines[std::size_t(k)].find_first_not_of(' '); }
};

TEST_F(AccountsTest, TheScreenTreeNestsRowsUnderTheirSectionTitles) {
    TreeLines tree(automation::screenTree());
    long table = tree.find("UITableView grouped (");
    long dropbox = tree.find("section \"Dropbox\"");
    // The frame is x, y, width and height: the first row starts at 46 because the section's header
    // lies above it. The one text checks detail, highlight and position together.
    long robin = tree.find(
        "UITableViewCell \"Robin Quill\" detail \"robin.quill@example.test\" bg #ffff99 (0 46 320 44)");
    long box = tree.find("section \"Box\"");
    // The "(" straight after the detail shows that no bg is printed for this cell, whose
    // background is white.
    long ada = tree.find("UITableViewCell \"Ada Fern\" detail \"ada.fern@example.test\" (");
    // A -1 here would go on to indent() as an index out of range, so the test stops if one of
    // these lines is missing.
    ASSERT_GE(table, 0);
    ASSERT_GE(dropbox, 0);
    ASSERT_GE(robin, 0);
    ASSERT_GE(ada, 0);
    EXPECT_EQ(tree.indent(dropbox), tree.indent(table) + 2);
    EXPECT_EQ(tree.find("UILabel \"Dropbox\" ("), dropbox + 1);  // the header's own view
    EXPECT_EQ(tree.indent(robin), tree.indent(dropbox) + 2);
    EXPECT_LT(robin, box);
    EXPECT_LT(box, ada);
    EXPECT_EQ(tree.indent(ada), tree.indent(box) + 2);
    // The extra row has an empty detail text, and the line shows no detail part at all.
    EXPECT_GE(tree.find("UITableViewCell \"Add Account\" > ("), 0);
    EXPECT_EQ(tree.find("section \"SkyDrive\""), -1);  // below the fold

    ASSERT_TRUE(automation::tapRow("Mo Reed", "SkyDrive"));
    // The first tree is a text copied before the tap, so the scrolled screen needs a new one.
    TreeLines scrolled(automation::screenTree());
    long skyDrive = scrolled.find("section \"SkyDrive\"");
    // "selected" is still there because didSelect of this controller does not deselect.
    long mo = scrolled.find("UITableViewCell \"Mo Reed\" detail \"mo.reed@example.test\" selected (");
    ASSERT_GE(skyDrive, 0);
    ASSERT_GE(mo, 0);
    EXPECT_EQ(scrolled.indent(mo), scrolled.indent(skyDrive) + 2);
    EXPECT_EQ(scrolled.find("section \"Dropbox\""), -1);  // above the fold now
}

}  // namespace
}  // namespace uitest

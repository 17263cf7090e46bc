// An alert or action sheet takes every touch while it is up: the screen
// beneath gets none, by name or by point, and a touch on one of its buttons
// is that button's tap.
#include "ui_fixture.h"
#include "automation/automation.h"
#include "uikit/tables/ui_table_view.h"

namespace uitest {
namespace {

// Checks where touches go while an alert or sheet is up, using a table whose rows and button
// callbacks write to one list. The fixture shows the table in a navigation controller, works out a
// point on the first row and proves that a tap there selects it. The tests then put an alert or
// sheet over it and tap the same point, the box and the buttons. What the list holds afterwards
// tells who got the touch.
class ModalRows : public UITableViewController {
public:
    using UITableViewController::UITableViewController;
    // Selections and button clicks share this list, so finding it empty rules out both.
    std::vector<std::string> seen;
    long numberOfRows(const Value&, long) { return 5; }
    Ref<UITableViewCell> cellFor(UITableView* table, NSIndexPath* path) {
        auto cell = table->dequeueReusableCellWithIdentifier("Row");
        // The dequeue answers null while there is no cell to reuse.
        if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, "Row");
        cell->textLabel()->setText("Row " + std::to_string(path->row()));
        return cell;
    }
    void didSelect(UITableView* table, NSIndexPath* path) {
        seen.push_back("selected " + std::to_string(path->row()));
        table->deselectRowAtIndexPathAnimated(path, false);
    }
    void clicked(const Value&, long i) { seen.push_back("clicked " + std::to_string(i)); }
};

Ref<ModalRows> rowsController() {
    // The static initialiser runs once per process, so the class name is registered once however
    // many tests ask for a controller.
    static const bool registered = [] {
        objc::ClassBuilder<ModalRows>("TestModalRowsController", "UITableViewController")
            .method<&ModalRows::numberOfRows>("tableView:numberOfRowsInSection:")
            .method<&ModalRows::cellFor>("tableView:cellForRowAtIndexPath:")
            .method<&ModalRows::didSelect>("tableView:didSelectRowAtIndexPath:")
            .method<&ModalRows::clicked>("alertView:clickedButtonAtIndex:")
            .method<&ModalRows::clicked>("actionSheet:clickedButtonAtIndex:");
        return true;
    }();
    (void)registered;
    return objc::make<ModalRows>(UITableViewStylePlain);
}

CGPoint centre(CGRect r) { return {r.midX(), r.midY()}; }

class AlertModalTest : public UIFixture {
protected:
    // The table must be on screen and laid out before its visible rows are read, as `at(0)` throws
    // when there are none.
    void SetUp() override {
        UIFixture::SetUp();
        rows = rowsController();
        show(UINavigationController::create(rows));
        window->layoutIfNeeded();
        UITableViewCell* cell = rows->tableView()->visibleRows().at(0).second.get();
        // A null view means window coordinates, the space in which the taps below are given.
        rowPoint = cell->convertPointToView(centre(cell->bounds()), nullptr);
        // The point is the row's: with nothing over it, a tap selects it.
        ASSERT_TRUE(automation::tapAt(rowPoint));
        ASSERT_EQ(rows->seen, (std::vector<std::string>{"selected 0"}));
        // Drops the trial tap, so each test starts from an empty list.
        rows->seen.clear();
    }
    Ref<ModalRows> rows;
    CGPoint rowPoint;
};

TEST_F(AlertModalTest, AnAlertSwallowsTapsBesideItsButtonsAndAnswersTapsOnThem) {
    auto alert = UIAlertView::create("HTTP 500", "Internal Server Error", Value(rows), "Cancel", {"Retry"});
    alert->show();
    // Worked out from the alert's own content and bounds, so the rectangles are in the alert's
    // coordinates and must be converted before a tap.
    const AlertLayout l = layoutAlert(alert->content(), alert->bounds());
    ASSERT_EQ(l.buttons.size(), 2u);
    // If the box covered the row, the next tap would land on the box and say nothing about touches
    // beside it.
    ASSERT_FALSE(l.box.contains(rowPoint)) << "the row lies beside the box";

    ASSERT_TRUE(automation::tapAt(rowPoint));
    ASSERT_TRUE(automation::tapAt(centre(l.message)));  // on the box, on no button
    EXPECT_TRUE(rows->seen.empty());
    EXPECT_TRUE(alert->isVisible());

    // A tap by point is swallowed and still succeeds, but one by name fails, with an error that
    // names the alert in the way.
    auto byName = automation::tapRow("Row 0");
    ASSERT_FALSE(byName);
    EXPECT_NE(byName.error().message().find("is covered by the alert \"HTTP 500\": tap one of its buttons first"),
              std::string::npos)
        << byName.error().message();

    // Cancel is button 0 and Retry button 1, hence "clicked 1".
    ASSERT_TRUE(automation::tapAt(alert->convertPointToView(centre(l.buttons[1]), nullptr)));
    EXPECT_EQ(rows->seen, (std::vector<std::string>{"clicked 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);

    // Gone, it no longer stands between the user and the rows.
    rows->seen.clear();
    ASSERT_TRUE(automation::tapAt(rowPoint));
    EXPECT_EQ(rows->seen, (std::vector<std::string>{"selected 0"}));
}

TEST_F(AlertModalTest, AnActionSheetSwallowsTapsBesideItsButtonsAndAnswersTapsOnThem) {
    auto sheet = UIActionSheet::create("Draft", Value(rows), "Cancel", "Delete", {"Save"});
    sheet->showInView(rows->tableView());
    const AlertLayout l = layoutActionSheet(sheet->content(), sheet->bounds());
    // The destructive button comes first, then the others, then cancel: Delete is 0, Save 1 and
    // Cancel 2.
    ASSERT_EQ(l.buttons.size(), 3u);
    ASSERT_FALSE(l.box.contains(rowPoint));

    ASSERT_TRUE(automation::tapAt(rowPoint));
    EXPECT_TRUE(rows->seen.empty());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(automation::tapRow("Row 0"));

    // Button 0 is Delete, so the table hears "clicked 0".
    ASSERT_TRUE(automation::tapAt(sheet->convertPointToView(centre(l.buttons[0]), nullptr)));
    EXPECT_EQ(rows->seen, (std::vector<std::string>{"clicked 0"}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(AlertModalTest, ViewsPutInTheWindowAfterAnAlertGoUnderIt) {
    auto alert = UIAlertView::create("HTTP 500", "", Value(rows), "Cancel");
    alert->show();
    auto added = UIView::create(window->bounds());
    window->addSubview(added);
    auto raised = UIView::create(window->bounds());
    window->insertSubviewAtIndex(raised, 0);
    // Lifts the view from the bottom to above `added`, but still under the alert.
    window->bringSubviewToFront(raised.get());
    // Drawn last, and first to take a touch beside its box.
    ASSERT_EQ(window->subviews().back().get(), alert.get());
    // The alert answers for the point itself, although both added views cover the whole window.
    EXPECT_EQ(objc::send(window, "hitTest:withEvent:", rowPoint, Value()).object(), alert.get());
    alert->dismissWithClickedButtonIndexAnimated(0, false);
    // With the alert gone the raised view is last, which shows that bringing it to the front did
    // take effect beneath the alert.
    EXPECT_EQ(window->subviews().back().get(), raised.get());
}

}  // namespace
}  // namespace uitest

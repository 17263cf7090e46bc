#pragma once
// Table views: sections and rows from a data source, cells reused by
// identifier, the visible cells of the scrolled part, selection, row
// insertion, deletion and moves with named animations, swipe-to-delete
// with its confirmation button, header titles. Every data-source and
// delegate call is a message send.
#include <map>
#include <string>
#include <vector>

#include "uikit/controllers/ui_view_controller.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_color.h"

namespace uikit {

class NSIndexPath : public objc::NSObject {
public:
    NSIndexPath() = default;
    NSIndexPath(long row, long section) : row_(row), section_(section) {}
    static Ref<NSIndexPath> create(long row, long section) { return objc::make<NSIndexPath>(row, section); }
    long row() const { return row_; }
    long section() const { return section_; }
    bool isEqual(const NSIndexPath& o) const { return row_ == o.row_ && section_ == o.section_; }
    std::string description() const override;

private:
    long row_ = 0, section_ = 0;
};

class UITableViewCell : public UIView {
public:
    UITableViewCell();
    UITableViewCell(long style, const std::string& reuseIdentifier);
    static Ref<UITableViewCell> create(long style, const std::string& reuseIdentifier);
    void initWithStyleReuseIdentifier(long style, const std::string& reuseIdentifier);

    long style() const { return style_; }
    std::string reuseIdentifier() const { return reuseId_; }
    UILabel* textLabel() const { return textLabel_.get(); }
    // None in the default style.
    UILabel* detailTextLabel() const;
    UIImageView* imageView() const { return imageView_.get(); }
    UIView* contentView() const { return contentView_.get(); }
    UIView* backgroundView() const { return backgroundView_.get(); }
    void setBackgroundView(const Ref<UIView>& v);
    UIView* selectedBackgroundView() const { return selectedBackgroundView_.get(); }
    void setSelectedBackgroundView(const Ref<UIView>& v);
    long accessoryType() const { return accessory_; }
    void setAccessoryType(long a) { accessory_ = a; }
    UIView* accessoryView() const { return accessoryView_.get(); }
    void setAccessoryView(const Ref<UIView>& v);
    long selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(long s);
    // Selected or highlighted, a cell of a style other than none shows its
    // selected background view over its background view, or else the
    // style's own: blue with white text, or light grey.
    bool isSelected() const { return selected_; }
    void setSelected(bool s);
    void setSelectedAnimated(bool s, bool) { setSelected(s); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    // Set by the table that shows the cell: a line under the row.
    bool drawsSeparator() const { return separator_; }
    void setDrawsSeparator(bool d) { separator_ = d; }
    virtual void prepareForReuse() {}
    // The delete confirmation button while the cell shows one.
    UIButton* deleteConfirmationButton() const { return deleteButton_.get(); }
    void showDeleteConfirmation(const std::string& title, std::function<void()> onTap);
    void hideDeleteConfirmation();
    void layoutSubviews() override;
    std::string treeLabel() const override;
    // A tap on the cell selects its row in the table that shows it.
    void touchesBeganWithEvent(const Value& touches, const Value& event) override;
    void touchesEndedWithEvent(const Value& touches, const Value& event) override;
    void touchesCancelledWithEvent(const Value& touches, const Value& event) override;

private:
    void showSelection();
    long style_ = UITableViewCellStyleDefault;
    std::string reuseId_;
    Ref<UIView> contentView_;
    Ref<UILabel> textLabel_, detailTextLabel_;
    Ref<UIImageView> imageView_;
    Ref<UIView> backgroundView_, selectedBackgroundView_, accessoryView_;
    Ref<UIView> shownSelection_;  // the view that shows the selection now, if any
    // The labels' own colours while the selection paints them white.
    Ref<UIColor> textColor_, detailTextColor_;
    Ref<UIButton> deleteButton_;
    long accessory_ = UITableViewCellAccessoryNone;
    long selectionStyle_ = UITableViewCellSelectionStyleBlue;
    bool selected_ = false, highlighted_ = false, separator_ = false;
};

class UITableView : public UIView {
public:
    UITableView();
    UITableView(CGRect frame, long style);
    static Ref<UITableView> create(CGRect frame, long style);
    void initWithFrameStyle(CGRect frame, long style);

    long style() const { return style_; }
    Value dataSource() const { return Value(dataSource_.lock()); }
    void setDataSource(const Value& d) {
        dataSource_ = d.object();
        reloadNeeded_ = true;
    }
    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h; }
    Ref<UIView> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const Ref<UIView>& v);
    // A view above the first section, as wide as the table. Set, it is
    // scrolled just out of sight, so that a pull down shows it.
    UIView* tableHeaderView() const { return tableHeader_.get(); }
    void setTableHeaderView(const Ref<UIView>& v);
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint p);
    void setContentOffsetAnimated(CGPoint p, bool) { setContentOffset(p); }
    CGSize contentSize();

    void reloadData();
    // Asks the data source for its rows if that has not happened since the last reload request.
    void loadIfNeeded() { ensureLoaded(); }
    long numberOfSections();
    long numberOfRowsInSection(long section);
    Ref<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The visible cell of a row, or none.
    UITableViewCell* cellForRowAtIndexPath(const NSIndexPath* path);
    Value visibleCells();
    Value indexPathsForVisibleRows();
    std::vector<std::pair<Ref<NSIndexPath>, Ref<UITableViewCell>>> visibleRows();
    Ref<NSIndexPath> indexPathForCell(const UITableViewCell* cell);
    CGRect rectForRowAtIndexPath(const NSIndexPath* path);
    // The header and rows of a section (with the gap after it in a grouped table).
    CGRect rectForSection(long section);
    // The view showing the section's header title, or none.
    UIView* headerViewForSection(long section) const;
    void scrollToRowAtIndexPathAtScrollPositionAnimated(const NSIndexPath* path, long position, bool animated);

    // Selection as a user makes it: will-select, select, did-select.
    void userSelectRow(const NSIndexPath* path);
    void selectRowAtIndexPathAnimatedScrollPosition(const NSIndexPath* path, bool animated, long position);
    void deselectRowAtIndexPathAnimated(const NSIndexPath* path, bool animated);
    Ref<NSIndexPath> indexPathForSelectedRow() const { return selected_; }

    // Row changes: the data source has changed already; the table checks
    // the new counts and records the animation.
    void insertRowsAtIndexPathsWithRowAnimation(const Value& paths, long animation);
    void deleteRowsAtIndexPathsWithRowAnimation(const Value& paths, long animation);
    void moveRowAtIndexPathToIndexPath(const NSIndexPath* from, const NSIndexPath* to);
    void reloadRowsAtIndexPathsWithRowAnimation(const Value& paths, long animation);
    void beginUpdates() { ++updateDepth_; }
    void endUpdates();
    struct RowChange {
        std::string kind;  // "insert", "delete", "move", "reload"
        long section, row;
        long toSection, toRow;
        long animation;
    };
    const std::vector<RowChange>& rowChanges() const { return changes_; }
    // Counts that did not add up after a change (the change was applied by reloading).
    const std::vector<std::string>& inconsistencies() const { return inconsistencies_; }

    // Swipe to delete: shows the confirmation button when the row can be edited.
    bool swipeToDelete(const NSIndexPath* path);
    // Taps the shown confirmation button: `tableView:commitEditingStyle:forRowAtIndexPath:`.
    bool confirmDelete();
    Ref<NSIndexPath> swipedRow() const { return swiped_; }
    bool isEditing() const { return editing_; }
    void setEditingAnimated(bool e, bool) { editing_ = e; }

    std::string titleForHeaderInSection(long section);
    void layoutSubviews() override;
    void didMoveToWindow() override;
    std::string treeLabel() const override;

private:
    struct Row {
        long section, row;
        double y, height;
    };
    void ensureLoaded();
    void relayout();
    void recordChanges(const std::string& kind, const Value& paths, long animation);
    void checkCounts(const std::string& what);
    double heightForRow(long section, long row);
    double headerHeight(long section);
    void cancelSwipe();

    long style_ = UITableViewStylePlain;
    WeakRef<objc::Object> dataSource_, delegate_;
    double rowHeight_ = 44;
    Ref<UIView> backgroundView_;
    Ref<UIView> tableHeader_;
    bool reloadNeeded_ = true;
    std::vector<long> counts_;
    std::vector<Row> rows_;
    std::vector<std::pair<long, double>> headers_;  // section, y
    double contentHeight_ = 0;
    std::map<std::pair<long, long>, Ref<UITableViewCell>> visible_;
    std::map<std::string, std::vector<Ref<UITableViewCell>>> reuse_;
    Ref<NSIndexPath> selected_;
    Ref<NSIndexPath> swiped_;
    std::vector<RowChange> changes_;
    std::vector<RowChange> pending_;  // since the last count check
    std::vector<std::string> inconsistencies_;
    int updateDepth_ = 0;
    bool editing_ = false;
    std::map<long, Ref<UIView>> headerViews_;  // by section
};

class UITableViewController : public UIViewController {
public:
    UITableViewController() = default;
    explicit UITableViewController(long style) : style_(style) {}
    static Ref<UITableViewController> create(long style);
    void initWithStyle(long style) { style_ = style; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    UITableView* tableView();
    void setTableView(const Ref<UITableView>& t) { setView(t); }
    long tableStyle() const { return style_; }
    bool clearsSelectionOnViewWillAppear() const { return clears_; }
    void setClearsSelectionOnViewWillAppear(bool c) { clears_ = c; }

private:
    long style_ = UITableViewStylePlain;
    bool clears_ = true;
};

void registerTableClasses();

}  // namespace uikit

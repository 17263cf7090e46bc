/*
 * Implements table cells, the table that loads, places and recycles them, and a controller that
 * serves as its table's data source and delegate. Loading asks the data source for row counts,
 * then layout works out the position of the rows and fetches cells only for those in view; cells
 * that leave go into queues by reuse identifier. Scrolling, resizing and row updates all end in
 * that same layout pass. A tap travels from the cell up to the table, which consults the delegate
 * before and after selecting. The table keeps the selection and the swiped row as index paths,
 * because cells pass from row to row. The last function binds these classes to their Objective-C
 * names and selectors.
 */
#include "uikit/tables/ui_table_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/tables/table_cell_drawing.h"
#include "uikit/views/ui_window.h"

namespace uikit {

using objc::send;

std::string NSIndexPath::description() const {
    return "<NSIndexPath section " + std::to_string(section_) + " row " + std::to_string(row_) + ">";
}

// --- UITableViewCell ---

UITableViewCell::UITableViewCell() : UITableViewCell(UITableViewCellStyleDefault, "") {}
// The shared initialiser runs last because it may add the detail label to the content view, which
// must be in place by then. The image view gets no superview here; layout adds it once it has an
// image.
UITableViewCell::UITableViewCell(long style, const std::string& reuseIdentifier)
    : contentView_(objc::make<UITableViewCellContentView>()),
      textLabel_(objc::make<UILabel>()),
      imageView_(objc::make<UIImageView>()) {
    setFrame({{0, 0}, {320, 44}});
    setBackgroundColor(UIColor::whiteColor());
    // Lets the background view and the selection, which lie beneath the content view, show
    // through.
    contentView_->setOpaque(false);
    adoptSubviewDuringConstruction(contentView_);
    textLabel_->setFont(UIFont::boldSystemFontOfSize(17));
    contentView_->addSubview(textLabel_);
    initWithStyleReuseIdentifier(style, reuseIdentifier);
}

Ref<UITableViewCell> UITableViewCell::create(long style, const std::string& reuseIdentifier) {
    return objc::make<UITableViewCell>(style, reuseIdentifier);
}

// Can run a second time on the same cell, since the constructor calls it and so does the
// registered initWithStyle:reuseIdentifier: selector. The check for an existing detail label keeps
// a second run from adding another one.
void UITableViewCell::initWithStyleReuseIdentifier(long style, const std::string& reuseIdentifier) {
    style_ = style;
    reuseId_ = reuseIdentifier;
    if (style != UITableViewCellStyleDefault && !detailTextLabel_) {
        detailTextLabel_ = objc::make<UILabel>();
        detailTextLabel_->setFont(UIFont::systemFontOfSize(14));
        detailTextLabel_->setTextColor(UIColor::grayColor());
        contentView_->addSubview(detailTextLabel_);
    }
    setNeedsLayout();
}

// Null as long as the cell has only had the default style.
UILabel* UITableViewCell::detailTextLabel() const { return detailTextLabel_.get(); }

void UITableViewCell::setBackgroundView(const Ref<UIView>& v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    if (v) {
        v->setFrame(bounds());
        // Index 0 puts it behind everything else in the cell.
        insertSubviewAtIndex(v, 0);
    }
    // The selection's index depends on whether there is a background view, so it has to be placed
    // again.
    showSelection();
}

void UITableViewCell::setSelectedBackgroundView(const Ref<UIView>& v) {
    selectedBackgroundView_ = v;
    showSelection();
}

void UITableViewCell::setSelectionStyle(long s) {
    selectionStyle_ = s;
    showSelection();
}

void UITableViewCell::setSelected(bool s) {
    selected_ = s;
    showSelection();
}

void UITableViewCell::setHighlighted(bool h) {
    highlighted_ = h;
    showSelection();
}

// The selection lies over the background view and under the content.
void UITableViewCell::showSelection() {
    // Touch highlight and lasting selection look the same; either one is enough, unless the style
    // is none.
    const bool shown = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
    Ref<UIView> want;
    if (shown && selectedBackgroundView_) {
        want = selectedBackgroundView_;
    } else if (shown) {
        // Keeps the highlight view already on show if its style still fits, so repeated calls
        // don't build new ones. The cast gives null when nothing is shown or when the shown view
        // was a custom one.
        auto* own = dynamic_cast<UITableViewCellSelectionView*>(shownSelection_.get());
        want = own && own->selectionStyle() == selectionStyle_
                   ? shownSelection_
                   : objc::make<UITableViewCellSelectionView>(selectionStyle_);
    }
    // The old view must leave before the pointer to it is overwritten, or it would stay in the
    // cell with nothing left to remove it.
    if (shownSelection_ && shownSelection_ != want) shownSelection_->removeFromSuperview();
    shownSelection_ = want;
    if (want) {
        want->setFrame(bounds());
        // Index 1 is just above the background view; without one, the selection itself goes to the
        // bottom.
        insertSubviewAtIndex(want, backgroundView_ ? 1 : 0);
    }
    // White text over the style's blue; a given view is drawn as given.
    const bool white = shown && !selectedBackgroundView_ && selectionStyle_ == UITableViewCellSelectionStyleBlue;
    // A saved textColor_ also serves as the mark that the text is white now. Without that test a
    // second call, say selected after highlighted, would save white as the original colour and the
    // text could not be restored.
    if (white && !textColor_) {
        textColor_ = textLabel_->textColor();
        textLabel_->setTextColor(UIColor::whiteColor());
        if (detailTextLabel_) {
            detailTextColor_ = detailTextLabel_->textColor();
            detailTextLabel_->setTextColor(UIColor::whiteColor());
        }
    } else if (!white && textColor_) {
        textLabel_->setTextColor(textColor_);
        if (detailTextLabel_ && detailTextColor_) detailTextLabel_->setTextColor(detailTextColor_);
        // Clearing both ends the white state, so the next blue selection saves the colours afresh.
        textColor_ = detailTextColor_ = nullptr;
    }
    setNeedsDisplay();
}

void UITableViewCell::setAccessoryView(const Ref<UIView>& v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = v;
    if (v) addSubview(v);
    // An accessory view narrows the content view and is itself positioned in layoutSubviews, so a
    // new layout is needed.
    setNeedsLayout();
}

// Puts a red button over the row's right end and runs onTap when it is tapped. A button from an
// earlier call is removed first, so the cell has at most one.
void UITableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onTap) {
    hideDeleteConfirmation();
    // In a cell 320 wide the button spans x 238 to 310, leaving 10 points at the right. The 7
    // point top margin centres its 30 points in the default height of 44.
    auto b = UIButton::create({{bounds().size.width - 82, 7}, {72, 30}}, UIButtonTypeCustom);
    b->setTitleForState(title, UIControlStateNormal);
    b->setBackgroundColor(UIColor::redColor());
    // The button calls back through a small target object kept by the cell.
    struct Tap : objc::NSObject {
        std::function<void()> f;
    };
    // A static initialiser registers the class just once, on the first call, and before the first
    // target is made below. Its address also serves as the association key further down.
    static const bool registered = [] {
        objc::ClassBuilder<Tap>("UITableViewCellDeleteConfirmationTarget", "NSObject")
            .method("tap:", [](objc::Object* self, objc::SEL, objc::Args) {
                if (auto* t = dynamic_cast<Tap*>(self); t && t->f) t->f();
                return Value();
            });
        return true;
    }();
    (void)registered;
    auto target = objc::make<Tap>();
    target->f = std::move(onTap);
    // The association ties the target to the button, so the target is there for as long as the
    // button can send it taps.
    objc::objc_setAssociatedObject(b.get(), &registered, Value(target));
    b->addTargetActionForControlEvents(Value(target), objc::sel_registerName("tap:"), UIControlEventTouchUpInside);
    deleteButton_ = b;
    addSubview(b);
}

// Does nothing when no button shows, so recycling and cancelling call it without checking.
void UITableViewCell::hideDeleteConfirmation() {
    if (deleteButton_) deleteButton_->removeFromSuperview();
    deleteButton_ = nullptr;
}

// Places everything from the cell's bounds. With a width of 320, a height of 44, an accessory and
// an image, the content view is 290 wide, the image fills 40 by 40 at (10, 2), the text starts at
// x 58 and gets 320 - 30 - 58 - 10 = 222 points.
void UITableViewCell::layoutSubviews() {
    CGRect b = bounds();
    // A standard glyph and a custom view reserve the same width, whatever size the custom view
    // has.
    double accessoryWidth = (accessory_ != UITableViewCellAccessoryNone || accessoryView_) ? kCellAccessoryWidth : 0;
    contentView_->setFrame({{0, 0}, {b.size.width - accessoryWidth, b.size.height}});
    if (accessoryView_) {
        CGSize s = accessoryView_->frame().size;
        // Keeps the view's own size, 8 points in from the right and centred vertically: a 20 by 20
        // view in a 320 by 44 cell lands at (292, 12).
        accessoryView_->setFrame({{b.size.width - s.width - 8, (b.size.height - s.height) / 2}, s});
    }
    if (backgroundView_) backgroundView_->setFrame(b);
    if (shownSelection_) shownSelection_->setFrame(b);
    double x = 10;
    if (imageView_->image()) {
        // The image view joins the content view the first time it has an image to show; later
        // passes find it there already.
        if (imageView_->superview() != contentView_.get()) contentView_->addSubview(imageView_);
        imageView_->setFrame({{x, 2}, {b.size.height - 4, b.size.height - 4}});
        x += b.size.height + 4;
    }
    // The lower limit of 0 keeps a very narrow cell from giving its labels a negative width.
    double w = std::max(0.0, b.size.width - accessoryWidth - x - 10);
    // Subtitle cells stack the two labels: at height 44 the title is 24.2 high and the detail runs
    // from 24.2 to 41.8. Other styles with a detail label put them side by side, each with half
    // the width.
    if (detailTextLabel_ && style_ == UITableViewCellStyleSubtitle) {
        textLabel_->setFrame({{x, 2}, {w, b.size.height * 0.55}});
        detailTextLabel_->setFrame({{x, b.size.height * 0.55}, {w, b.size.height * 0.4}});
    } else if (detailTextLabel_) {
        textLabel_->setFrame({{x, 0}, {w / 2, b.size.height}});
        detailTextLabel_->setFrame({{x + w / 2, 0}, {w / 2, b.size.height}});
        detailTextLabel_->setTextAlignment(2);
    } else {
        textLabel_->setFrame({{x, 0}, {w, b.size.height}});
    }
}

// Describes the cell in one line, in a fixed order: title, detail, accessory, selection,
// background colour. A selected row with a disclosure indicator might read: UITableViewCell
// "Sound" detail "On" > selected.
std::string UITableViewCell::treeLabel() const {
    std::string s = "UITableViewCell \"" + textLabel_->text() + "\"";
    if (detailTextLabel_ && !detailTextLabel_->text().empty()) s += " detail \"" + detailTextLabel_->text() + "\"";
    static const char* acc[] = {"", " >", " (i)", " check"};
    // The range check keeps unknown accessory kinds from reading past the four entries.
    if (accessory_ > 0 && accessory_ < 4) s += acc[accessory_];
    if (selected_) s += " selected";
    // White is every cell's own; another colour marks the row (a highlighted choice).
    if (auto c = backgroundColor(); c && c->alpha() > 0 && !c->isEqualToColor(UIColor::whiteColor().get())) {
        // The text takes 11 characters and a terminator, so 16 bytes suffice as long as each
        // component prints as two digits.
        char hex[16];
        // Clamping to 0 to 1 guarantees a value of at most 255, thus two hex digits. A component
        // of 0.5 becomes 127.5, rounds to 128 and prints as 80.
        auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        std::snprintf(hex, sizeof hex, " bg #%02x%02x%02x", byte(c->red()), byte(c->green()), byte(c->blue()));
        s += hex;
    }
    return s;
}

void UITableViewCell::touchesBeganWithEvent(const Value&, const Value&) { setHighlighted(true); }
void UITableViewCell::touchesCancelledWithEvent(const Value&, const Value&) { setHighlighted(false); }
// Selects the row only if the cell was still highlighted when the touch ended. A cancelled touch
// has cleared the flag, so it selects nothing.
void UITableViewCell::touchesEndedWithEvent(const Value&, const Value&) {
    bool was = highlighted_;
    setHighlighted(false);
    if (!was) return;
    // The cell holds no pointer to its table, so the nearest table among its ancestors is taken.
    for (UIView* v = superview(); v; v = v->superview())
        if (auto* table = dynamic_cast<UITableView*>(v)) {
            // Selecting calls the delegate, which may drop the table; this reference keeps it
            // alive until the call returns.
            Ref<UITableView> keep(table);
            // The path is null if the table no longer shows this cell, and then nothing is
            // selected.
            if (auto path = table->indexPathForCell(this)) table->userSelectRow(path.get());
            return;
        }
}

// --- UITableView ---

UITableView::UITableView() {
    setBackgroundColor(UIColor::whiteColor());
    setClipsToBounds(true);
}
UITableView::UITableView(CGRect frame, long style) : UITableView() { initWithFrameStyle(frame, style); }

Ref<UITableView> UITableView::create(CGRect frame, long style) { return objc::make<UITableView>(frame, style); }

// Shared by the C++ constructor and the registered initWithFrame:style: selector. A grouped table
// replaces the white background set by the default constructor.
void UITableView::initWithFrameStyle(CGRect frame, long style) {
    setFrame(frame);
    style_ = style;
    if (style == UITableViewStyleGrouped) setBackgroundColor(UIColor::groupTableViewBackgroundColor());
}

void UITableView::setBackgroundView(const Ref<UIView>& v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    if (v) {
        v->setFrame(bounds());
        // Index 0 keeps it behind rows and headers.
        insertSubviewAtIndex(v, 0);
    }
}

void UITableView::setTableHeaderView(const Ref<UIView>& v) {
    if (tableHeader_) tableHeader_->removeFromSuperview();
    tableHeader_ = v;
    if (!v) {
        // Only this branch needs its own layout pass, since setContentOffset runs one itself.
        relayout();
        return;
    }
    addSubview(v);
    setContentOffset({bounds().origin.x, v->frame().size.height});
}

// The scroll position is the origin of the bounds; rows keep their frames in content coordinates.
// Laying out at once gives rows that come into view their cells and recycles those that left.
void UITableView::setContentOffset(CGPoint p) {
    CGRect b = bounds();
    b.origin = p;
    setBounds(b);
    relayout();
}

CGSize UITableView::contentSize() {
    // The height is a result of layout, so a pending reload has to run before it is read.
    ensureLoaded();
    return {bounds().size.width, contentHeight_};
}

long UITableView::numberOfSections() {
    ensureLoaded();
    return static_cast<long>(counts_.size());
}

long UITableView::numberOfRowsInSection(long section) {
    ensureLoaded();
    // A section outside the table has 0 rows instead of reading beyond the counts.
    return section >= 0 && section < long(counts_.size()) ? counts_[section] : 0;
}

// Reloads before returning, without waiting for the next layout pass.
void UITableView::reloadData() {
    reloadNeeded_ = true;
    ensureLoaded();
}

// Fetches the counts anew if a reload is pending, then lays out. Queries about rows call this
// first, so callers don't see counts or positions from before a requested reload.
void UITableView::ensureLoaded() {
    if (!reloadNeeded_) return;
    // Cleared before the data source is called: if it asks the table something in return, the
    // nested call comes back here and must return instead of recursing.
    reloadNeeded_ = false;
    Ref<UITableView> keep(this);
    // All shown cells go back to the queues, so layout asks the data source again for the rows in
    // view and no cell keeps its old contents unasked.
    for (auto& [key, cell] : visible_) {
        cell->removeFromSuperview();
        cell->hideDeleteConfirmation();
        reuse_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    // The cells have just lost their delete buttons, so no row counts as swiped any more.
    swiped_ = nullptr;
    counts_.clear();
    auto ds = dataSource_.lock();
    // Without a data source the table has no rows, but layout still runs to place the table header
    // and set the content height.
    if (!ds) {
        relayout();
        return;
    }
    Value self(static_cast<objc::Object*>(this));
    // The section count is optional for a data source; one that doesn't answer it has a single
    // section.
    long sections = objc::respondsTo(Value(ds), "numberOfSectionsInTableView:")
                        ? send(ds, "numberOfSectionsInTableView:", self).toInt()
                        : 1;
    // Negative row counts become 0. The counts of all sections must be in place before layout,
    // which walks through them.
    for (long s = 0; s < sections; ++s)
        counts_.push_back(std::max<long>(0, send(ds, "tableView:numberOfRowsInSection:", self, s).toInt()));
    relayout();
}

// Layout calls this for all rows, in view or not, and so on each scroll step too. A delegate that
// implements the height method should answer quickly.
double UITableView::heightForRow(long section, long row) {
    auto d = delegate_.lock();
    if (d && objc::respondsTo(Value(d), "tableView:heightForRowAtIndexPath:"))
        return send(d, "tableView:heightForRowAtIndexPath:", Value(static_cast<objc::Object*>(this)),
                    NSIndexPath::create(row, section))
            .toDouble();
    return rowHeight_;
}

// Empty when there is no data source or it doesn't offer titles; callers treat empty as no header
// label.
std::string UITableView::titleForHeaderInSection(long section) {
    auto ds = dataSource_.lock();
    if (!ds || !objc::respondsTo(Value(ds), "tableView:titleForHeaderInSection:")) return {};
    return send(ds, "tableView:titleForHeaderInSection:", Value(static_cast<objc::Object*>(this)), section).str();
}

// Grouped sections keep a 10 point gap even without a title, and need 46 with one. Plain sections
// take 22 points for a title and nothing otherwise.
double UITableView::headerHeight(long section) {
    bool titled = !titleForHeaderInSection(section).empty();
    if (style_ == UITableViewStyleGrouped) return titled ? 46 : 10;
    return titled ? 22 : 0;
}

// Works in three steps: compute the position of all headers and rows, recycle cells whose rows
// left the view, then fill the rows in view. It relies on counts_ being up to date and doesn't
// reload by itself.
void UITableView::relayout() {
    // The delegate and data source are called throughout; this keeps the table alive even if one
    // of them releases it.
    Ref<UITableView> keep(this);
    double w = bounds().size.width;
    rows_.clear();
    headers_.clear();
    // Header labels are built anew on each pass, so the old ones must leave the table before the
    // map forgets them.
    for (auto& [section, h] : headerViews_) h->removeFromSuperview();
    headerViews_.clear();
    double y = 0;
    // The table header keeps its height, is stretched to the table's width and pushes the first
    // section down.
    if (tableHeader_) {
        y = tableHeader_->frame().size.height;
        tableHeader_->setFrame({{0, 0}, {w, y}});
    }
    for (long s = 0; s < long(counts_.size()); ++s) {
        double hh = headerHeight(s);
        std::string title = titleForHeaderInSection(s);
        if (!title.empty()) {
            // The label fills the bottom 22 points of the header: a grouped header of 46 starting
            // at y 0 has its title from 24 to 46, a plain one from 0 to 22.
            auto label = UILabel::create({{10, y + hh - 22}, {w - 20, 22}});
            label->setText(title);
            if (style_ == UITableViewStyleGrouped) {
                label->setFont(groupedHeaderFont());
                label->setTextColor(groupedHeaderTextColor());
            } else {
                label->setFont(UIFont::boldSystemFontOfSize(16));
            }
            label->setBackgroundColor(UIColor::clearColor());
            headerViews_[s] = label;
            addSubview(label);
        }
        // Sections without a title are recorded too, because rectForSection takes the start of the
        // next section as the end of the one before.
        headers_.emplace_back(s, y);
        y += hh;
        for (long r = 0; r < counts_[s]; ++r) {
            double h = heightForRow(s, r);
            // Covers rows out of view as well. With a 22 point header and rows of 44, row 0 starts
            // at y 22 and row 1 at 66.
            rows_.push_back({s, r, y, h});
            y += h;
        }
        if (style_ == UITableViewStyleGrouped) y += 10;
    }
    contentHeight_ = y;
    auto ds = dataSource_.lock();
    CGRect b = bounds();
    // The visible strip in content coordinates. The tests below are strict, so a row that merely
    // touches an edge is out: scrolled to 44, a row from 0 to 44 gets no cell.
    double top = b.origin.y, bottom = b.origin.y + b.size.height;
    std::map<std::pair<long, long>, Ref<UITableViewCell>> next;
    // Cells that scrolled away become reusable first, so new rows can take them.
    for (auto& [key, cell] : visible_) {
        bool keepIt = false;
        // A cell stays only if its row still exists and overlaps the strip; a row that is gone
        // finds no match and its cell is recycled.
        for (auto& row : rows_)
            if (row.section == key.first && row.row == key.second) keepIt = row.y < bottom && row.y + row.height > top;
        if (keepIt) {
            next[key] = cell;
        } else {
            cell->removeFromSuperview();
            cell->hideDeleteConfirmation();
            reuse_[cell->reuseIdentifier()].push_back(cell);
        }
    }
    for (auto& row : rows_) {
        if (!(row.y < bottom && row.y + row.height > top)) continue;
        auto key = std::make_pair(row.section, row.row);
        Ref<UITableViewCell> cell;
        // Rows that stayed in view keep their cell, and the data source isn't asked for them
        // again.
        if (auto it = next.find(key); it != next.end()) {
            cell = it->second;
        } else if (ds) {
            cell = send(ds, "tableView:cellForRowAtIndexPath:", Value(static_cast<objc::Object*>(this)),
                        NSIndexPath::create(row.row, row.section))
                       .ref<UITableViewCell>();
            // A missing cell is reported and leaves the row's space blank; the remaining rows are
            // still laid out.
            if (!cell) {
                std::fprintf(stderr, "uikit: the data source gave no cell for section %ld row %ld\n", row.section,
                             row.row);
                continue;
            }
            // A data source may return a cell it kept for itself instead of dequeuing one. Taking
            // it out of all queues prevents a cell on show from being handed out for another row.
            for (auto& [id, queue] : reuse_) std::erase(queue, cell);
        }
        if (!cell) continue;
        // A recycled cell may still carry the state of its former row, so selection is set from
        // the table's own record on each pass.
        cell->setSelected(selected_ && selected_->section() == row.section && selected_->row() == row.row);
        // Plain tables only, and none below a section's last row: with three rows, rows 0 and 1
        // get a line.
        cell->setDrawsSeparator(style_ == UITableViewStylePlain && row.row + 1 < counts_[std::size_t(row.section)]);
        cell->setFrame({{0, row.y}, {w, row.height}});
        // Cells that stayed are children already; recycled ones were taken out of the table and
        // have to be added again.
        if (cell->superview() != this) addSubview(cell);
        cell->layoutIfNeeded();
        next[key] = cell;
    }
    // Replaced in one go at the end, when the new set is complete.
    visible_ = std::move(next);
}

// Hands out the cell queued last under this identifier, or null if there is none, in which case
// the data source has to create one. The cell leaves its queue before it is told to prepare for
// reuse.
Ref<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    Ref<UITableViewCell> cell = it->second.back();
    it->second.pop_back();
    send(cell, "prepareForReuse");
    return cell;
}

// Only rows in view have a cell, so a valid path to a row further down gives null, as does a null
// path.
UITableViewCell* UITableView::cellForRowAtIndexPath(const NSIndexPath* path) {
    if (!path) return nullptr;
    ensureLoaded();
    auto it = visible_.find({path->section(), path->row()});
    return it == visible_.end() ? nullptr : it->second.get();
}

// Returns the rows ordered by section and then row, as the map sorts its keys that way. Keys hold
// the section first, while NSIndexPath::create takes the row first, hence the swapped arguments.
std::vector<std::pair<Ref<NSIndexPath>, Ref<UITableViewCell>>> UITableView::visibleRows() {
    ensureLoaded();
    std::vector<std::pair<Ref<NSIndexPath>, Ref<UITableViewCell>>> out;
    for (auto& [key, cell] : visible_) out.emplace_back(NSIndexPath::create(key.second, key.first), cell);
    return out;
}

Value UITableView::visibleCells() {
    std::vector<Value> items;
    for (auto& [path, cell] : visibleRows()) items.emplace_back(cell);
    return foundation::NSArray::create(std::move(items));
}

Value UITableView::indexPathsForVisibleRows() {
    std::vector<Value> items;
    for (auto& [path, cell] : visibleRows()) items.emplace_back(path);
    return foundation::NSArray::create(std::move(items));
}

// Searches the cells on show; a recycled or foreign cell gives null.
Ref<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) {
    ensureLoaded();
    for (auto& [key, c] : visible_)
        if (c.get() == cell) return NSIndexPath::create(key.second, key.first);
    return nullptr;
}

// Works for rows out of view too, since layout records the position of all rows. A path without a
// row gives an empty rectangle.
CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath* path) {
    ensureLoaded();
    if (path)
        for (auto& r : rows_)
            if (r.section == path->section() && r.row == path->row())
                return {{0, r.y}, {bounds().size.width, r.height}};
    return {};
}

CGRect UITableView::rectForSection(long section) {
    ensureLoaded();
    for (std::size_t k = 0; k < headers_.size(); ++k)
        if (headers_[k].first == section) {
            // A section ends where the next one starts, the last one at the end of the content.
            // Two rows of 44 under a 22 point header give a plain section a height of 110; in a
            // grouped table the closing gap is included.
            double end = k + 1 < headers_.size() ? headers_[k + 1].second : contentHeight_;
            return {{0, headers_[k].second}, {bounds().size.width, end - headers_[k].second}};
        }
    return {};
}

// Null for a section without a title, as only titled ones get a label. It reads the labels of the
// last layout and doesn't trigger a load.
UIView* UITableView::headerViewForSection(long section) const {
    auto it = headerViews_.find(section);
    return it == headerViews_.end() ? nullptr : it->second.get();
}

void UITableView::scrollToRowAtIndexPathAtScrollPositionAnimated(const NSIndexPath* path, long, bool) {
    CGRect r = rectForRowAtIndexPath(path);
    CGRect b = bounds();
    // A row that is fully visible causes no scrolling. Otherwise its top goes to the top of the
    // view, whatever position was asked for, and without animation.
    if (r.minY() >= b.minY() && r.maxY() <= b.maxY()) return;
    // The limit stops at the last full page: with content 1000 high, a view of 400 and a row at
    // 900, the offset is 600. The inner maximum keeps the range valid when the content is shorter
    // than the view.
    double y = std::clamp(r.minY(), 0.0, std::max(0.0, contentHeight_ - b.size.height));
    setContentOffset({0, y});
}

// Handles a selection made by the user: the delegate may change or refuse it, the row is marked,
// then the delegate hears of it. Selecting from code goes straight to the marking step and sends
// no delegate messages.
void UITableView::userSelectRow(const NSIndexPath* path) {
    if (!path) return;
    Ref<UITableView> keep(this);
    if (swiped_) {  // a tap while a delete button shows only hides it
        cancelSwipe();
        return;
    }
    Value self(static_cast<objc::Object*>(this));
    Ref<NSIndexPath> target = NSIndexPath::create(path->row(), path->section());
    auto d = delegate_.lock();
    if (d && objc::respondsTo(Value(d), "tableView:willSelectRowAtIndexPath:")) {
        // The delegate's answer replaces the target, so another row may end up selected; null
        // refuses the selection and leaves the earlier one as it was.
        target = send(d, "tableView:willSelectRowAtIndexPath:", self, target).ref<NSIndexPath>();
        if (!target) return;
    }
    selectRowAtIndexPathAnimatedScrollPosition(target.get(), false, 0);
    if (d && objc::respondsTo(Value(d), "tableView:didSelectRowAtIndexPath:"))
        send(d, "tableView:didSelectRowAtIndexPath:", self, target);
}

// Moves the selection from the old row to the new one; a null path just clears it.
void UITableView::selectRowAtIndexPathAnimatedScrollPosition(const NSIndexPath* path, bool, long) {
    if (selected_)
        if (auto* c = cellForRowAtIndexPath(selected_.get())) c->setSelected(false);
    // The path is stored even if the row is out of view. Layout then marks the cell when the row
    // scrolls in.
    selected_ = path ? NSIndexPath::create(path->row(), path->section()) : nullptr;
    if (auto* c = cellForRowAtIndexPath(path)) c->setSelected(true);
}

void UITableView::deselectRowAtIndexPathAnimated(const NSIndexPath* path, bool) {
    if (!path) return;
    if (auto* c = cellForRowAtIndexPath(path)) c->setSelected(false);
    // The record is cleared only if it names this row, so deselecting another row leaves the
    // selection alone.
    if (selected_ && selected_->isEqual(*path)) selected_ = nullptr;
}

namespace {
// Accepts an array of index paths or a single one. Elements of other kinds are skipped, and any
// other value gives an empty list.
std::vector<Ref<NSIndexPath>> pathsOf(const Value& v) {
    std::vector<Ref<NSIndexPath>> out;
    if (auto* a = v.as<foundation::NSArray>())
        for (auto& x : a->items())
            if (auto p = x.ref<NSIndexPath>()) out.push_back(p);
    if (auto p = v.ref<NSIndexPath>()) out.push_back(p);
    return out;
}
}  // namespace

// Logs each path twice: changes_ keeps the record, while pending_ holds just what the next count
// check must account for. Source and destination are the same here; only a move has two different
// places.
void UITableView::recordChanges(const std::string& kind, const Value& paths, long animation) {
    for (auto& p : pathsOf(paths)) {
        changes_.push_back({kind, p->section(), p->row(), p->section(), p->row(), animation});
        pending_.push_back(changes_.back());
    }
}

// Reloads the table and compares the new row counts with the old ones plus the recorded changes.
// With 3 rows, two inserts and one delete, 4 are expected; if the data source reports 5, that is
// logged and remembered, and the table goes on with 5.
void UITableView::checkCounts(const std::string& what) {
    // Inside a batch the changes only pile up; the outermost endUpdates checks them together.
    if (updateDepth_ > 0) return;
    // Copied now because the reload below overwrites the counts.
    auto old = counts_;
    std::map<long, long> delta;
    for (auto& c : pending_) {
        if (c.kind == "insert") ++delta[c.section];
        if (c.kind == "delete") --delta[c.section];
        // A move within one section cancels out; between sections it takes a row from one and
        // gives it to the other. Reloads change no count.
        if (c.kind == "move") {
            --delta[c.section];
            ++delta[c.toSection];
        }
    }
    pending_.clear();
    reloadNeeded_ = true;
    ensureLoaded();
    // With a different number of sections the indexes no longer match up, so no comparison is
    // made.
    if (old.size() == counts_.size())
        for (std::size_t s = 0; s < old.size(); ++s)
            if (old[s] + delta[long(s)] != counts_[s]) {
                std::string msg = what + ": section " + std::to_string(s) + " has " + std::to_string(counts_[s]) +
                                  " rows, expected " + std::to_string(old[s] + delta[long(s)]);
                std::fprintf(stderr, "uikit: invalid table update, %s\n", msg.c_str());
                inconsistencies_.push_back(msg);
            }
}

void UITableView::insertRowsAtIndexPathsWithRowAnimation(const Value& paths, long animation) {
    ensureLoaded();
    recordChanges("insert", paths, animation);
    checkCounts("insert");
}

void UITableView::deleteRowsAtIndexPathsWithRowAnimation(const Value& paths, long animation) {
    ensureLoaded();
    recordChanges("delete", paths, animation);
    checkCounts("delete");
}

// Expects the counts to stay as they are. The whole table reloads, not just the given rows, and
// the animation is only recorded.
void UITableView::reloadRowsAtIndexPathsWithRowAnimation(const Value& paths, long animation) {
    ensureLoaded();
    recordChanges("reload", paths, animation);
    checkCounts("reload");
}

void UITableView::moveRowAtIndexPathToIndexPath(const NSIndexPath* from, const NSIndexPath* to) {
    // Both ends are needed; with either one missing nothing is recorded or reloaded.
    if (!from || !to) return;
    ensureLoaded();
    changes_.push_back({"move", from->section(), from->row(), to->section(), to->row(), UITableViewRowAnimationNone});
    pending_.push_back(changes_.back());
    checkCounts("move");
}

void UITableView::endUpdates() {
    // Only the call that closes the outermost batch triggers the check. A call without an open
    // batch is ignored.
    if (updateDepth_ > 0 && --updateDepth_ == 0) checkCounts("update");
}

// Shows the delete button on a row in view and returns whether it did. The data source must be
// able to commit an edit; the optional questions about editing and style count as a yes when they
// aren't implemented.
bool UITableView::swipeToDelete(const NSIndexPath* path) {
    UITableViewCell* cell = cellForRowAtIndexPath(path);
    auto ds = dataSource_.lock();
    if (!cell || !ds || !objc::respondsTo(Value(ds), "tableView:commitEditingStyle:forRowAtIndexPath:")) return false;
    Value self(static_cast<objc::Object*>(this));
    // The path can't be null here, as a null path would have given no cell above.
    Ref<NSIndexPath> p = NSIndexPath::create(path->row(), path->section());
    if (objc::respondsTo(Value(ds), "tableView:canEditRowAtIndexPath:") &&
        !send(ds, "tableView:canEditRowAtIndexPath:", self, p).toBool())
        return false;
    auto d = delegate_.lock();
    if (d && objc::respondsTo(Value(d), "tableView:editingStyleForRowAtIndexPath:") &&
        send(d, "tableView:editingStyleForRowAtIndexPath:", self, p).toInt() != UITableViewCellEditingStyleDelete)
        return false;
    // Comes after the checks, so a refused swipe leaves a button on another row untouched.
    cancelSwipe();
    std::string title = "Delete";
    if (d && objc::respondsTo(Value(d), "tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:"))
        title = send(d, "tableView:titleForDeleteConfirmationButtonForRowAtIndexPath:", self, p).str();
    if (d && objc::respondsTo(Value(d), "tableView:willBeginEditingRowAtIndexPath:"))
        send(d, "tableView:willBeginEditingRowAtIndexPath:", self, p);
    swiped_ = p;
    // The table holds the cell, and the cell holds the button with this callback. A strong
    // reference back to the table would close a cycle and keep all of them alive.
    WeakRef<UITableView> weak(this);
    cell->showDeleteConfirmation(title, [weak] {
        if (auto t = weak.lock()) t->confirmDelete();
    });
    return true;
}

// Carries out the pending delete: hides the button, has the data source commit it, then tells the
// delegate that editing ended. Returns false if no row was swiped.
bool UITableView::confirmDelete() {
    if (!swiped_) return false;
    Ref<UITableView> keep(this);
    Ref<NSIndexPath> p = swiped_;
    if (auto* cell = cellForRowAtIndexPath(p.get())) cell->hideDeleteConfirmation();
    // Cleared before the commit, so calls the data source makes from there no longer find a swipe
    // in progress. The local reference keeps the path for the messages below.
    swiped_ = nullptr;
    Value self(static_cast<objc::Object*>(this));
    if (auto ds = dataSource_.lock())
        send(ds, "tableView:commitEditingStyle:forRowAtIndexPath:", self, long{UITableViewCellEditingStyleDelete}, p);
    auto d = delegate_.lock();
    if (d && objc::respondsTo(Value(d), "tableView:didEndEditingRowAtIndexPath:"))
        send(d, "tableView:didEndEditingRowAtIndexPath:", self, p);
    return true;
}

void UITableView::cancelSwipe() {
    if (!swiped_) return;
    Ref<NSIndexPath> p = swiped_;
    // Cleared first, so a delegate that cancels again from its callback returns at once instead of
    // being notified a second time.
    swiped_ = nullptr;
    if (auto* cell = cellForRowAtIndexPath(p.get())) cell->hideDeleteConfirmation();
    auto d = delegate_.lock();
    if (d && objc::respondsTo(Value(d), "tableView:didEndEditingRowAtIndexPath:"))
        send(d, "tableView:didEndEditingRowAtIndexPath:", Value(static_cast<objc::Object*>(this)), p);
}

void UITableView::layoutSubviews() {
    // The origin of the bounds moves with scrolling, so refitting to them makes the background
    // stay put while the rows move.
    if (backgroundView_) backgroundView_->setFrame(bounds());
    // Loading ends in a layout pass of its own, so either branch lays out once.
    if (reloadNeeded_) ensureLoaded();
    else relayout();
}

void UITableView::didMoveToWindow() {
    // Entering a window triggers the first load; leaving one, when the window is null, does
    // nothing.
    if (window()) ensureLoaded();
}

std::string UITableView::treeLabel() const {
    return style_ == UITableViewStyleGrouped ? "UITableView grouped" : "UITableView";
}

// --- UITableViewController ---

Ref<UITableViewController> UITableViewController::create(long style) {
    return objc::make<UITableViewController>(style);
}

// Builds the table as the controller's view and makes the controller its data source and delegate.
// The table locks those references before use, and treats one that is gone as absent.
void UITableViewController::loadView() {
    auto t = UITableView::create(Screen::applicationFrame(), style_);
    t->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    t->setDataSource(Value(static_cast<objc::Object*>(this)));
    t->setDelegate(Value(static_cast<objc::Object*>(this)));
    setView(t);
}

// Null if the controller's view is something other than a table.
UITableView* UITableViewController::tableView() { return dynamic_cast<UITableView*>(view()); }

void UITableViewController::viewWillAppear(bool animated) {
    UITableView* t = tableView();
    if (!t) return;
    // Clears a selection left from an earlier visit, unless the controller has this turned off.
    if (clears_)
        if (auto sel = t->indexPathForSelectedRow()) t->deselectRowAtIndexPathAnimated(sel.get(), animated);
    t->loadIfNeeded();
}

// Makes the classes reachable by message, so that send and respondsTo can find their methods by
// selector. Plain members are bound by pointer; lambdas handle the cases that must check their
// arguments or return the object itself.
void registerTableClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<NSIndexPath>("NSIndexPath", "NSObject")
        .classMethod(
            "indexPathForRow:inSection:",
            [](Object*, SEL, Args a) {
                // Missing arguments count as 0. The selector names the row first, in the same
                // order as create.
                return Value(NSIndexPath::create(a.size() > 0 ? a[0].toInt() : 0, a.size() > 1 ? a[1].toInt() : 0));
            })
        .method<&NSIndexPath::row>("row")
        .method<&NSIndexPath::section>("section")
        .method("isEqual:", [](Object* self, SEL, Args a) {
            auto* p = dynamic_cast<NSIndexPath*>(self);
            auto* q = a.empty() ? nullptr : a[0].as<NSIndexPath>();
            // Comparing with nothing, or with an object that isn't an index path, gives false.
            return Value(p && q && p->isEqual(*q));
        });
    objc::ClassBuilder<UITableViewCell>("UITableViewCell", "UIView")
        .method("initWithStyle:reuseIdentifier:",
                [](Object* self, SEL, Args a) {
                    // With too few arguments the cell keeps what its constructor set up, and the
                    // object is still returned, as callers of an init method expect.
                    if (auto* c = dynamic_cast<UITableViewCell*>(self); c && a.size() >= 2)
                        c->initWithStyleReuseIdentifier(a[0].toInt(), a[1].str());
                    return Value(self);
                })
        .method<&UITableViewCell::reuseIdentifier>("reuseIdentifier")
        .method<&UITableViewCell::textLabel>("textLabel")
        .method<&UITableViewCell::detailTextLabel>("detailTextLabel")
        .method<&UITableViewCell::imageView>("imageView")
        .method<&UITableViewCell::contentView>("contentView")
        .method<&UITableViewCell::backgroundView>("backgroundView")
        .method<&UITableViewCell::setBackgroundView>("setBackgroundView:")
        .method<&UITableViewCell::selectedBackgroundView>("selectedBackgroundView")
        .method<&UITableViewCell::setSelectedBackgroundView>("setSelectedBackgroundView:")
        .method<&UITableViewCell::accessoryType>("accessoryType")
        .method<&UITableViewCell::setAccessoryType>("setAccessoryType:")
        .method<&UITableViewCell::accessoryView>("accessoryView")
        .method<&UITableViewCell::setAccessoryView>("setAccessoryView:")
        .method<&UITableViewCell::selectionStyle>("selectionStyle")
        .method<&UITableViewCell::setSelectionStyle>("setSelectionStyle:")
        .method<&UITableViewCell::isSelected>("isSelected")
        .method<&UITableViewCell::setSelected>("setSelected:")
        .method<&UITableViewCell::setSelectedAnimated>("setSelected:animated:")
        .method<&UITableViewCell::isHighlighted>("isHighlighted")
        .method<&UITableViewCell::setHighlighted>("setHighlighted:")
        .method<&UITableViewCell::prepareForReuse>("prepareForReuse");
    objc::ClassBuilder<UITableView>("UITableView", "UIView")
        .method("initWithFrame:style:",
                [](Object* self, SEL, Args a) {
                    // Needs both frame and style; otherwise the table stays as constructed.
                    if (auto* t = dynamic_cast<UITableView*>(self); t && a.size() >= 2)
                        t->initWithFrameStyle(a[0].rect(), a[1].toInt());
                    return Value(self);
                })
        .method<&UITableView::style>("style")
        .method<&UITableView::dataSource>("dataSource")
        .method<&UITableView::setDataSource>("setDataSource:")
        .method<&UITableView::delegate>("delegate")
        .method<&UITableView::setDelegate>("setDelegate:")
        .method<&UITableView::rowHeight>("rowHeight")
        .method<&UITableView::setRowHeight>("setRowHeight:")
        .method<&UITableView::backgroundView>("backgroundView")
        .method<&UITableView::setBackgroundView>("setBackgroundView:")
        .method<&UITableView::tableHeaderView>("tableHeaderView")
        .method<&UITableView::setTableHeaderView>("setTableHeaderView:")
        .method<&UITableView::contentOffset>("contentOffset")
        .method<&UITableView::setContentOffset>("setContentOffset:")
        .method<&UITableView::setContentOffsetAnimated>("setContentOffset:animated:")
        .method<&UITableView::contentSize>("contentSize")
        .method<&UITableView::reloadData>("reloadData")
        .method<&UITableView::numberOfSections>("numberOfSections")
        .method<&UITableView::numberOfRowsInSection>("numberOfRowsInSection:")
        .method<&UITableView::dequeueReusableCellWithIdentifier>("dequeueReusableCellWithIdentifier:")
        .method<&UITableView::cellForRowAtIndexPath>("cellForRowAtIndexPath:")
        .method<&UITableView::visibleCells>("visibleCells")
        .method<&UITableView::indexPathsForVisibleRows>("indexPathsForVisibleRows")
        .method<&UITableView::indexPathForCell>("indexPathForCell:")
        .method<&UITableView::rectForRowAtIndexPath>("rectForRowAtIndexPath:")
        .method<&UITableView::rectForSection>("rectForSection:")
        .method<&UITableView::scrollToRowAtIndexPathAtScrollPositionAnimated>(
            "scrollToRowAtIndexPath:atScrollPosition:animated:")
        .method<&UITableView::selectRowAtIndexPathAnimatedScrollPosition>(
            "selectRowAtIndexPath:animated:scrollPosition:")
        .method<&UITableView::deselectRowAtIndexPathAnimated>("deselectRowAtIndexPath:animated:")
        .method<&UITableView::indexPathForSelectedRow>("indexPathForSelectedRow")
        .method<&UITableView::insertRowsAtIndexPathsWithRowAnimation>("insertRowsAtIndexPaths:withRowAnimation:")
        .method<&UITableView::deleteRowsAtIndexPathsWithRowAnimation>("deleteRowsAtIndexPaths:withRowAnimation:")
        .method<&UITableView::reloadRowsAtIndexPathsWithRowAnimation>("reloadRowsAtIndexPaths:withRowAnimation:")
        .method<&UITableView::moveRowAtIndexPathToIndexPath>("moveRowAtIndexPath:toIndexPath:")
        .method<&UITableView::beginUpdates>("beginUpdates")
        .method<&UITableView::endUpdates>("endUpdates")
        .method<&UITableView::isEditing>("isEditing")
        .method<&UITableView::setEditingAnimated>("setEditing:animated:");
    objc::ClassBuilder<UITableViewController>("UITableViewController", "UIViewController")
        .method("initWithStyle:",
                [](Object* self, SEL, Args a) {
                    // A missing style counts as 0.
                    if (auto* t = dynamic_cast<UITableViewController*>(self))
                        t->initWithStyle(a.empty() ? 0 : a[0].toInt());
                    return Value(self);
                })
        .method<&UITableViewController::tableView>("tableView")
        .method<&UITableViewController::setTableView>("setTableView:")
        .method<&UITableViewController::clearsSelectionOnViewWillAppear>("clearsSelectionOnViewWillAppear")
        .method<&UITableViewController::setClearsSelectionOnViewWillAppear>("setClearsSelectionOnViewWillAppear:");
}

}  // namespace uikit

#pragma once
// What table rows draw beyond their labels: the accessory glyph at a row's
// right edge, the separator line under a row of a plain table, the look of a
// grouped table's section headers, and a selected row's highlight.
#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/views/ui_view.h"

namespace uikit {

// The width kept free at a row's right edge for its accessory.
inline constexpr double kCellAccessoryWidth = 30;

// The checkmark's blue, the chevron's grey, the separator's light grey.
Ref<UIColor> cellCheckmarkColor();
Ref<UIColor> cellChevronColor();
Ref<UIColor> cellSeparatorColor();
// Section headers of a grouped table: smaller than the rows' bold type, grey.
Ref<UIFont> groupedHeaderFont();
Ref<UIColor> groupedHeaderTextColor();

// Draws the glyph of a standard accessory centred in `area`; nothing for
// UITableViewCellAccessoryNone or an unknown kind.
void drawCellAccessory(CGContextRef ctx, long accessory, CGRect area);
// One device pixel along the bottom edge of `row`.
void drawCellSeparator(CGContextRef ctx, CGRect row);

// The highlight of a selected row of the blue style: a gradient of these,
// top to bottom; of the grey style: a light grey.
Ref<UIColor> cellSelectionBlueTop();
Ref<UIColor> cellSelectionBlueBottom();
Ref<UIColor> cellSelectionGrey();

// What a selected or highlighted cell shows over its background view when
// no selected background view was given: its selection style's highlight.
class UITableViewCellSelectionView : public UIView {
public:
    explicit UITableViewCellSelectionView(long style) : style_(style) { setUserInteractionEnabled(false); }
    long selectionStyle() const { return style_; }
    void drawRect(CGRect rect) override;

private:
    long style_;
};

// A cell's content view. The cell's background view is the cell's first
// subview, so what must show over it (accessory glyph, separator) cannot be
// drawn by the cell itself: the content view draws it, over the whole row.
class UITableViewCellContentView : public UIView {
public:
    void drawRect(CGRect rect) override;
};

}  // namespace uikit

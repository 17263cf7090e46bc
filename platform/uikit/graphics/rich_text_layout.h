#pragma once
// A flow of styled text and inline boxes (pictures, chips) wrapped to a
// width, as a mail body shows it. Boxes stand on the baseline of their line
// and move with the text; the caller draws into the rectangles they get.
// Positions are byte indexes into the flow's UTF-8 text, so a caller can
// mark where a cursor falls while it builds the flow.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "objc/geometry.h"
#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/ui_font.h"

struct _PangoLayout;

namespace uikit {

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool link = false;  // drawn in the link colour, underlined
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

class RichTextLayout {
public:
    explicit RichTextLayout(Ref<UIFont> font);
    ~RichTextLayout();
    RichTextLayout(const RichTextLayout&) = delete;
    RichTextLayout& operator=(const RichTextLayout&) = delete;

    // Building; any call drops the layout made so far.
    void addText(std::string_view utf8, TextStyle style);
    // An inline box of that size; answers its number (0, 1, ...).
    std::size_t addBox(CGSize size);
    // Ends the line unless it is empty already, so blocks never leave a
    // blank line between them.
    void endBlock();
    void addLineBreak();
    // The byte index where the next piece will go.
    std::size_t position() const { return text_.size(); }
    const std::string& text() const { return text_; }

    // Laid out to the width (points).
    CGSize sizeForWidth(double width);
    CGRect boxRect(std::size_t box, double width);
    // A thin rectangle one line high where an insertion at the byte index goes.
    CGRect caretRect(std::size_t index, double width);
    // Draws the text (boxes are left empty) with its top left at the origin
    // in the context's fill colour; links in linkColor.
    void draw(CGContextRef ctx, CGPoint origin, double width, const UIColor* linkColor);

private:
    struct Span {
        std::size_t start, end;
        TextStyle style;
    };
    struct Box {
        std::size_t index;
        CGSize size;
    };
    _PangoLayout* layoutFor(double width);

    Ref<UIFont> font_;
    std::string text_;
    std::vector<Span> spans_;
    std::vector<Box> boxes_;
    _PangoLayout* layout_ = nullptr;
    double layoutWidth_ = -1;
};

}  // namespace uikit

#pragma once
// The inline content of one block of a page: runs of styled text and
// boxes for replaced elements (pictures, fields, buttons) standing on the
// baseline, wrapped together to a width by pango. Runs and boxes remember
// the DOM element they came from, so a point can be traced back to it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "objc/geometry.h"
#include "webkit/dom_element.h"

struct _PangoLayout;
struct _cairo;

namespace uikit {

using objc::CGPoint;
using objc::CGRect;
using objc::CGSize;

struct InlineStyle {
    double size = 14;  // points
    bool bold = false;
    bool italic = false;
    bool mono = false;
    bool link = false;  // drawn blue and underlined
    friend bool operator==(const InlineStyle&, const InlineStyle&) = default;
};

class InlineFlow {
public:
    // Room kept around each box.
    static constexpr double kBoxMargin = 2;

    explicit InlineFlow(double baseSize = 14) : baseSize_(baseSize) {}
    ~InlineFlow();
    InlineFlow(const InlineFlow&) = delete;
    InlineFlow& operator=(const InlineFlow&) = delete;

    // `element` is the link (or other element) the text belongs to, if any.
    void addText(std::string_view utf8, const InlineStyle& style, const webkit::DOMElement* element = nullptr);
    // Answers the box's number (0, 1, ...).
    std::size_t addBox(CGSize size, const webkit::DOMElement* element);
    void addLineBreak();
    // Nothing visible: no text but blanks and no box.
    bool empty() const;

    // Lays the flow out to the width (0: in one line); queries answer for that layout, with
    // the flow's top left at the origin.
    void layout(double width);
    CGSize size() const { return size_; }
    CGRect boxRect(std::size_t box) const;
    std::size_t boxCount() const { return boxes_.size(); }
    const webkit::DOMElement* boxElement(std::size_t box) const { return boxes_[box].element.get(); }
    // The element of the text under the point, or null (also between lines
    // and past a line's end).
    const webkit::DOMElement* textElementAt(CGPoint p) const;
    // Where the first line of the element's text is (empty if it has none).
    CGRect textRectOf(const webkit::DOMElement* element) const;
    // Text in the colour given (straight RGBA), links in blue.
    void draw(_cairo* cr, CGPoint origin, const double rgba[4]) const;

private:
    struct Run {
        std::size_t start, end;
        InlineStyle style;
        objc::Ref<const webkit::DOMElement> element;
    };
    struct Box {
        std::size_t index;
        CGSize size;
        objc::Ref<const webkit::DOMElement> element;
        CGRect rect;
    };

    double baseSize_;
    std::string text_;
    std::vector<Run> runs_;
    std::vector<Box> boxes_;
    _PangoLayout* layout_ = nullptr;
    CGSize size_{};
};

}  // namespace uikit

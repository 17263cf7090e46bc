#pragma once
// A small layout engine for the pages a web view shows. An HTML page is
// laid out as blocks stacked down the page (headings, paragraphs, list
// items with their markers, rules), each block's inline content wrapped by
// pango with pictures, fields and buttons standing in its lines. A text
// document is its lines wrapped; a picture is scaled to fit the width.
// Every box keeps the DOM element it came from, so that a point on the
// page leads back to the link or button there.
#include <memory>
#include <string>
#include <vector>

#include "uikit/graphics/ui_image.h"
#include "uikit/web/inline_flow.h"
#include "webkit/page.h"

namespace uikit {

struct PageBox {
    enum class Kind {
        Text,         // a block's inline flow (or a list marker)
        Image,        // a decoded picture
        Placeholder,  // a picture that could not be shown: a frame of its size
        Field,        // a text field, menu or text area, showing its value
        Check,        // a checkbox or radio button
        Button,       // a button, with its label
        Rule,
    };
    Kind kind = Kind::Text;
    CGRect frame;  // in page coordinates
    Ref<const webkit::DOMElement> element;
    std::shared_ptr<const InlineFlow> flow;  // Text
    std::string label;                       // Field's value, Button's label
    bool checked = false;                    // Check
    bool mono = false;                       // Field text drawn monospaced
    double textSize = 14;                    // Field's and Button's text
    Ref<UIImage> image;                      // Image
};

class PageLayout {
public:
    static constexpr double kMargin = 8;
    static constexpr double kBodySize = 14;

    PageLayout() = default;
    // Laid out for a view of that width.
    static PageLayout forPage(const webkit::WebPage& page, double width);

    const std::vector<PageBox>& boxes() const { return boxes_; }
    // The whole page, margins included.
    CGSize size() const { return size_; }
    double width() const { return width_; }
    // The element a tap at the point acts on: a link (the text of one, or a
    // picture inside one) or a submit button; null when there is none.
    const webkit::DOMElement* activeElementAt(CGPoint p) const;

    // Where the element is drawn (for text, the first line of it), in page
    // coordinates; empty when it is not.
    CGRect frameOf(const webkit::DOMElement* element) const;

private:
    friend class PageLayoutBuilder;
    std::vector<PageBox> boxes_;
    CGSize size_{};
    double width_ = 0;
};

}  // namespace uikit

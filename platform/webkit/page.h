#pragma once
// A loaded web page as a user meets it: its address, title and readable
// text, the links to follow and the buttons that submit its forms. HTML is
// parsed into our DOM; other text is kept as it is; anything else has no
// text at all.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/result.h"
#include "objc/nsobject.h"

namespace webkit {

using objc::Ref;
class DOMDocument;
class DOMElement;

// A link or a submit button of a page.
struct PageControl {
    enum class Kind { Link, Submit };
    Kind kind = Kind::Link;
    std::string label;  // what the user reads: link text, button text or value
    std::string id;
    std::string name;
    std::string href;                     // links: the resolved address
    const DOMElement* element = nullptr;  // valid while the page lives
};

// What submitting a form sends.
struct FormSubmission {
    std::string method;       // "GET" or "POST"
    std::string url;          // GET: with the fields as its query
    std::string body;         // POST: the encoded fields
    std::string contentType;  // POST: "application/x-www-form-urlencoded"
};

class WebPage : public objc::NSObject {
public:
    WebPage() = default;
    // `mimeType` may carry parameters ("text/html; charset=utf-8"); an empty
    // one is guessed from the first bytes.
    static Ref<WebPage> create(std::string url, std::string body, std::string_view mimeType);

    const std::string& url() const { return url_; }
    const std::string& mimeType() const { return mime_; }
    bool isHTML() const { return document_ != nullptr; }
    const std::string& body() const { return body_; }
    // None unless the page is HTML.
    Ref<DOMDocument> document() const;
    std::string title() const;
    // The visible text: one line per block, blanks collapsed, buttons as
    // "[label]"; scripts, styles and hidden fields left out.
    std::string text() const;

    std::vector<PageControl> links() const;
    std::vector<PageControl> submitControls() const;
    // The control a user means by `text`: the first whose label is exactly
    // the text (blanks collapsed), else whose id or name is the text
    // ignoring case, else whose label contains it ignoring case.
    std::optional<PageControl> findLink(std::string_view text) const;
    std::optional<PageControl> findSubmit(std::string_view text) const;

    // The submission of the form that `submit` belongs to, with that button
    // as the submitter; fails saying why when it belongs to no form.
    foundation::Result<FormSubmission> submission(const PageControl& submit) const;

private:
    std::string url_;
    std::string mime_;
    std::string body_;
    Ref<DOMDocument> document_;
};

// Blanks (spaces, tabs, line breaks) collapsed to one space, ends trimmed.
std::string collapseBlanks(std::string_view text);

}  // namespace webkit

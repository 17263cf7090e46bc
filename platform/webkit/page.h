#pragma once
// A loaded web page as the web view's user sees it: its links and forms, and
// the requests that following a link or submitting a form would make.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "objc/object.h"

namespace webkit {

class DOMDocument;
class DOMElement;

struct NavigationRequest {
    std::string method;       // "GET" or "POST"
    std::string url;          // absolute
    std::string contentType;  // POST only
    std::string body;         // POST only
};

struct PageLink {
    std::string text;  // as seen: whitespace collapsed and trimmed
    std::string url;   // absolute; empty when the link goes nowhere
};

struct FormField {
    std::string name;
    std::string value;
    std::string type;  // "text", "hidden", "password", "checkbox", "select", "textarea"...
};

struct FormButton {
    std::string text;  // what the button shows
    std::string name;  // empty for an unnamed button
    std::string value;
};

struct PageForm {
    std::string action;  // absolute
    std::string method;  // "GET" or "POST"
    std::vector<FormField> fields;    // what a submission sends, buttons aside
    std::vector<FormButton> buttons;  // submit buttons in page order
};

class Page {
public:
    Page(const std::string& html, std::string url);
    ~Page();
    Page(Page&&) noexcept;
    Page& operator=(Page&&) noexcept;

    const std::string& url() const { return url_; }
    DOMDocument* document() const { return document_.get(); }
    // The base that relative addresses resolve against: the first <base
    // href>, else the page's own address.
    const std::string& baseURL() const { return base_; }

    std::vector<PageLink> links() const;
    std::vector<PageForm> forms() const;

    // Following the first link whose text is exactly `text`; none when there
    // is no such link or it leads nowhere a page can go (no href,
    // "javascript:").
    std::optional<NavigationRequest> followLink(std::string_view text) const;
    // Submitting the form that holds the submit button showing `buttonText`,
    // with fields filled in by name (a filled name that the form lacks is
    // ignored, as a user cannot type into a field that is not there).
    std::optional<NavigationRequest> submit(std::string_view buttonText,
                                            const std::map<std::string, std::string>& fill = {}) const;
    // Submitting a form as a whole (pressing Return in it).
    std::optional<NavigationRequest> submitForm(std::size_t index,
                                                const std::map<std::string, std::string>& fill = {}) const;

private:
    objc::Ref<DOMDocument> document_;
    std::string url_;
    std::string base_;
};

// Resolves a reference against an absolute base address; none when the base
// is not absolute.
std::optional<std::string> resolveURL(std::string_view base, std::string_view reference);
// name=value pairs joined with "&", as forms send them.
std::string formURLEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace webkit

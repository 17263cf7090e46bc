// Form submission as browsers build it: the form's successful controls in
// tree order, the activated button among them, encoded as a query (GET) or
// a form body (POST).
#include <cctype>

#include "foundation/url.h"
#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/page.h"
#include "webkit/page_url.h"

namespace webkit {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const DOMElement* asElement(const DOMNode* n) { return dynamic_cast<const DOMElement*>(n); }

// The form a control belongs to: the one its `form` attribute names, else
// the nearest enclosing form.
const DOMElement* formOwner(const DOMElement& control, const DOMDocument& doc) {
    // A form attribute settles the matter: if its id is unknown or names another kind of element,
    // the control has no form, even when it sits inside one.
    if (auto id = control.attribute("form")) {
        const DOMElement* named = doc.getElementById(*id);
        return named && named->localName() == "form" ? named : nullptr;
    }
    for (const DOMNode* p = control.parentNode(); p; p = p->parentNode())
        if (auto* e = asElement(p); e && e->localName() == "form") return e;
    return nullptr;
}

bool isDisabled(const DOMElement& control) {
    if (control.hasAttribute("disabled")) return true;
    // A disabled fieldset at any depth above disables the control.
    for (const DOMNode* p = control.parentNode(); p; p = p->parentNode())
        if (auto* e = asElement(p); e && e->localName() == "fieldset" && e->hasAttribute("disabled")) return true;
    return false;
}

// Line breaks in submitted values are CR LF, whatever the page wrote.
std::string normalizeNewlines(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += "\r\n";
            // CR LF counts as one break, so a text with a lone CR, a lone LF and a CR LF gets
            // three pairs, not four.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string optionValue(const DOMElement& option) {
    // Presence decides, not content: an empty value attribute sends an empty string, and only a
    // missing one falls back to the text.
    if (auto v = option.attribute("value")) return *v;
    return collapseBlanks(option.textContent());
}

using Entries = std::vector<std::pair<std::string, std::string>>;

void addSelect(const DOMElement& select, const std::string& name, Entries& out) {
    std::vector<const DOMElement*> options;
    forEachDescendant(&select, [&](const DOMNode* n) {
        if (auto* e = asElement(n); e && e->localName() == "option") options.push_back(e);
    });
    bool any = false;
    for (auto* o : options) {
        if (o->hasAttribute("selected") && !o->hasAttribute("disabled")) {
            out.emplace_back(name, optionValue(*o));
            any = true;
            if (!select.hasAttribute("multiple")) break;
        }
    }
    // A single-choice select with no enabled option marked sends its first enabled one. A multiple
    // select with nothing chosen sends nothing, nor does a select whose options are all disabled.
    if (any || select.hasAttribute("multiple")) return;
    for (auto* o : options) {
        if (!o->hasAttribute("disabled")) {
            out.emplace_back(name, optionValue(*o));
            return;
        }
    }
}

// Appends what one control of the form contributes, often nothing; the caller has already checked
// its owner and disabled state. Buttons count only when they are the submitter, compared by
// address, so of several buttons with the same name just the activated one is sent.
void addControl(const DOMElement& e, const DOMElement* submitter, Entries& out) {
    const std::string& tag = e.localName();
    std::string name = e.attribute("name").value_or("");
    if (tag == "button") {
        if (&e == submitter && !name.empty()) out.emplace_back(name, e.attribute("value").value_or(""));
        return;
    }
    if (tag == "select") {
        if (!name.empty()) addSelect(e, name, out);
        return;
    }
    if (tag == "textarea") {
        if (!name.empty()) out.emplace_back(name, normalizeNewlines(e.textContent()));
        return;
    }
    if (tag != "input") return;
    std::string type = lower(e.attribute("type").value_or("text"));
    if (type == "image") {
        if (&e != submitter) return;
        // Image buttons send a click position, and PageControl carries none, so both are 0: the
        // name go gives go.x=0 and go.y=0, no name gives x=0 and y=0.
        std::string prefix = name.empty() ? "" : name + ".";
        out.emplace_back(prefix + "x", "0");
        out.emplace_back(prefix + "y", "0");
        return;
    }
    // Must come after the image case, which sends its fields even without a name.
    if (name.empty()) return;
    if (type == "submit") {
        if (&e == submitter) out.emplace_back(name, e.attribute("value").value_or("Submit"));
        return;
    }
    if (type == "button" || type == "reset") return;
    if (type == "checkbox" || type == "radio") {
        // A checked box without a value is sent as "on"; an unchecked one leaves no trace in the
        // form data.
        if (e.hasAttribute("checked")) out.emplace_back(name, e.attribute("value").value_or("on"));
        return;
    }
    if (type == "file") {
        out.emplace_back(name, "");  // no file chosen
        return;
    }
    // Text, hidden and unknown types all end up here and are sent even when empty.
    std::string value = e.attribute("value").value_or("");
    // Single-line fields drop line breaks, as their editors do.
    std::string oneLine;
    for (char c : value)
        if (c != '\r' && c != '\n') oneLine += c;
    out.emplace_back(name, oneLine);
}

std::string encode(const Entries& entries) {
    using foundation::percentEncode;
    using foundation::URLCharacters;
    std::string out;
    for (const auto& [name, value] : entries) {
        if (!out.empty()) out += '&';
        // Names and values are encoded piece by piece, so the separators added around them are not
        // encoded themselves.
        out += percentEncode(name, URLCharacters::FormValue) + "=" + percentEncode(value, URLCharacters::FormValue);
    }
    return out;
}

}  // namespace

foundation::Result<FormSubmission> WebPage::submission(const PageControl& submit) const {
    auto fail = [](const char* why) { return foundation::Failure{why}; };
    if (!document_ || !submit.element || submit.kind != PageControl::Kind::Submit) return fail("not a submit button");
    const DOMElement* form = formOwner(*submit.element, *document_);
    if (!form) return fail("the button belongs to no form");
    if (isDisabled(*submit.element)) return fail("the button is disabled");

    Entries entries;
    // Walks the whole document and not just the form's subtree, since a control elsewhere may name
    // the form in its form attribute. formOwner then decides, compared by address.
    forEachDescendant(document_.get(), [&](const DOMNode* n) {
        auto* e = asElement(n);
        if (!e) return;
        const std::string& tag = e->localName();
        if (tag != "input" && tag != "button" && tag != "select" && tag != "textarea") return;
        if (formOwner(*e, *document_) != form || isDisabled(*e)) return;
        addControl(*e, submit.element, entries);
    });

    // The button may override where and how the form goes.
    std::string action = submit.element->attribute("formaction").value_or(form->attribute("action").value_or(""));
    std::string method = lower(
        submit.element->attribute("formmethod").value_or(form->attribute("method").value_or("get")));
    FormSubmission s;
    // A missing or empty action means the page's own address.
    s.url = action.empty() ? url_ : resolveURL(url_, action);
    // Any value but post, whatever its case, ends as GET.
    if (method == "post") {
        s.method = "POST";
        s.body = encode(entries);
        s.contentType = "application/x-www-form-urlencoded";
    } else {
        s.method = "GET";
        std::string target = withoutFragment(s.url);
        std::string fragment = s.url.size() > target.size() ? s.url.substr(target.size()) : "";
        // The fields replace a query already in the action, and the fragment goes back to the end:
        // /a?x=1#top with the field q=2 gives /a?q=2#top. Without entries the question mark still
        // stays.
        s.url = target.substr(0, target.find('?')) + "?" + encode(entries) + fragment;
    }
    return s;
}

}  // namespace webkit

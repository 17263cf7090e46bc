#include "webkit/page.h"

#include "foundation/url.h"
#include "webkit/dom_document.h"
#include "webkit/dom_element.h"
#include "webkit/html_parser.h"

namespace webkit {

namespace {

// --- addresses ---

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct URLParts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

URLParts split(std::string_view s) {
    URLParts p;
    if (auto hash = s.find('#'); hash != std::string_view::npos) {
        p.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    if (auto q = s.find('?'); q != std::string_view::npos) {
        p.query = std::string(s.substr(q + 1));
        s = s.substr(0, q);
    }
    // A scheme is letters, digits, "+", "-", "." after a first letter, up to ":".
    std::size_t i = 0;
    if (!s.empty() && isalpha(static_cast<unsigned char>(s[0]))) {
        while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
            ++i;
        if (i < s.size() && s[i] == ':') {
            p.scheme = lower(s.substr(0, i));
            s = s.substr(i + 1);
        }
    }
    if (s.starts_with("//")) {
        s = s.substr(2);
        const auto slash = s.find('/');
        p.authority = std::string(s.substr(0, slash));
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    p.path = std::string(s);
    return p;
}

std::string removeDotSegments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.starts_with("../")) in.remove_prefix(3);
        else if (in.starts_with("./")) in.remove_prefix(2);
        else if (in.starts_with("/./")) in.remove_prefix(2);
        else if (in == "/.") in = "/";
        else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            const auto last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const auto next = in.find('/', 1);
            out += in.substr(0, next);
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    return out;
}

std::string join(const URLParts& p) {
    std::string out = *p.scheme + ":";
    if (p.authority) out += "//" + *p.authority;
    out += p.path;
    if (p.query) out += "?" + *p.query;
    if (p.fragment) out += "#" + *p.fragment;
    return out;
}

// What an address attribute says, as the browser reads it: outer spaces
// trimmed, tabs and line breaks inside dropped.
std::string cleanReference(std::string_view ref) {
    while (!ref.empty() && (isAsciiSpace(ref.front()) || static_cast<unsigned char>(ref.front()) < 0x20))
        ref.remove_prefix(1);
    while (!ref.empty() && (isAsciiSpace(ref.back()) || static_cast<unsigned char>(ref.back()) < 0x20))
        ref.remove_suffix(1);
    std::string out;
    for (char c : ref)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

bool leadsNowhere(const std::string& url) {
    const URLParts p = split(url);
    return !p.scheme || *p.scheme == "javascript";
}

// --- what a user sees ---

std::string collapseWhitespace(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (isAsciiSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::string normalizeNewlines(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<DOMElement*> elementsNamed(DOMNode* root, const char* localName) {
    std::vector<DOMElement*> found;
    forEachDescendant(root, [&](const DOMNode* n) {
        if (n->nodeType() != DOMNode::ELEMENT_NODE) return;
        auto* e = const_cast<DOMElement*>(static_cast<const DOMElement*>(n));
        if (e->elementNamespace() == Namespace::HTML && e->localName() == localName) found.push_back(e);
    });
    return found;
}

bool isHTML(const DOMNode* n, std::string_view name) {
    if (n->nodeType() != DOMNode::ELEMENT_NODE) return false;
    auto* e = static_cast<const DOMElement*>(n);
    return e->elementNamespace() == Namespace::HTML && e->localName() == name;
}

// One control of a form, in page order: a field or a submit button.
struct Control {
    const DOMElement* element = nullptr;
    bool isButton = false;
    bool included = true;  // a field that a submission sends
    FormField field;
    FormButton button;
};

bool isDisabled(const DOMElement* e, const DOMElement* form) {
    for (const DOMNode* n = e; n && n != form; n = n->parentNode()) {
        if (n->nodeType() != DOMNode::ELEMENT_NODE) continue;
        auto* a = static_cast<const DOMElement*>(n);
        if ((a == e || isHTML(a, "fieldset")) && a->hasAttribute("disabled")) return true;
    }
    return false;
}

std::vector<Control> controlsOf(const DOMElement* form, const std::map<std::string, std::string>& fill) {
    static const char* const kTyped[] = {"text", "password", "email", "search", "tel", "url", "number", "date",
                                         "time", "month", "week", "color", "range", "datetime-local"};
    std::vector<Control> controls;
    forEachDescendant(form, [&](const DOMNode* n) {
        if (n->nodeType() != DOMNode::ELEMENT_NODE) return;
        auto* e = static_cast<const DOMElement*>(n);
        if (e->elementNamespace() != Namespace::HTML || isDisabled(e, form)) return;
        const std::string name = e->attribute("name").value_or("");
        const auto filled = fill.find(name);
        const bool hasFill = !name.empty() && filled != fill.end();
        Control c;
        c.element = e;
        c.field.name = name;
        if (e->localName() == "input") {
            std::string type = lower(e->attribute("type").value_or("text"));
            const std::string value = e->attribute("value").value_or("");
            if (type == "submit") {
                c.isButton = true;
                c.button = {e->hasAttribute("value") ? value : "Submit", name, value};
            } else if (type == "checkbox" || type == "radio") {
                const std::string own = e->hasAttribute("value") ? value : "on";
                c.field = {name, own, type};
                c.included = hasFill ? filled->second == own : e->hasAttribute("checked");
            } else if (type == "image" || type == "reset" || type == "button" || type == "file") {
                return;
            } else {
                bool typed = false;
                for (const char* t : kTyped) typed = typed || type == t;
                if (!typed && type != "hidden") type = "text";
                c.field = {name, hasFill && type != "hidden" ? filled->second : value, type};
            }
        } else if (e->localName() == "button") {
            const std::string type = lower(e->attribute("type").value_or("submit"));
            if (type != "submit") return;
            c.isButton = true;
            c.button = {collapseWhitespace(e->textContent()), name, e->attribute("value").value_or("")};
        } else if (e->localName() == "textarea") {
            c.field = {name, hasFill ? filled->second : e->textContent(), "textarea"};
        } else if (e->localName() == "select") {
            const auto options = elementsNamed(const_cast<DOMElement*>(e), "option");
            auto optionValue = [](const DOMElement* o) {
                return o->attribute("value").value_or(collapseWhitespace(o->textContent()));
            };
            c.field = {name, "", "select"};
            const DOMElement* chosen = nullptr;
            for (const DOMElement* o : options)
                if (hasFill ? optionValue(o) == filled->second : o->hasAttribute("selected")) chosen = chosen ? chosen : o;
            if (!chosen && !hasFill && !e->hasAttribute("multiple") && !options.empty()) chosen = options.front();
            c.included = chosen != nullptr;
            if (chosen) c.field.value = optionValue(chosen);
        } else {
            return;
        }
        if (!c.isButton && name.empty()) return;
        controls.push_back(std::move(c));
    });
    return controls;
}

}  // namespace

std::optional<std::string> resolveURL(std::string_view base, std::string_view reference) {
    const URLParts b = split(cleanReference(base));
    if (!b.scheme) return std::nullopt;
    const URLParts r = split(cleanReference(reference));
    URLParts t;
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        if (r.authority) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            t.authority = b.authority;
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path.starts_with('/')) {
                    t.path = removeDotSegments(r.path);
                } else if (b.authority && b.path.empty()) {
                    t.path = removeDotSegments("/" + r.path);
                } else {
                    const auto slash = b.path.rfind('/');
                    t.path = removeDotSegments(
                        (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path);
                }
                t.query = r.query;
            }
        }
        t.fragment = r.fragment;
    }
    if (t.authority && t.path.empty() && (*t.scheme == "http" || *t.scheme == "https")) t.path = "/";
    return join(t);
}

std::string formURLEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += foundation::percentEncode(normalizeNewlines(name), foundation::URLCharacters::FormValue);
        out += '=';
        out += foundation::percentEncode(normalizeNewlines(value), foundation::URLCharacters::FormValue);
    }
    return out;
}

Page::Page(const std::string& html, std::string url)
    : document_(parseHTMLDocument(html)), url_(std::move(url)), base_(url_) {
    for (DOMElement* b : elementsNamed(document_.get(), "base")) {
        if (auto href = b->attribute("href")) {
            if (auto resolved = resolveURL(url_, *href)) base_ = *resolved;
            break;
        }
    }
}

Page::~Page() = default;
Page::Page(Page&&) noexcept = default;
Page& Page::operator=(Page&&) noexcept = default;

std::vector<PageLink> Page::links() const {
    std::vector<PageLink> out;
    forEachDescendant(document_.get(), [&](const DOMNode* n) {
        if (!isHTML(n, "a") && !isHTML(n, "area")) return;
        auto* e = static_cast<const DOMElement*>(n);
        auto href = e->attribute("href");
        if (!href) return;
        std::string text = collapseWhitespace(isHTML(n, "area") ? e->attribute("alt").value_or("") : e->textContent());
        std::string url = resolveURL(base_, *href).value_or("");
        if (leadsNowhere(url)) url.clear();
        out.push_back({std::move(text), std::move(url)});
    });
    return out;
}

std::vector<PageForm> Page::forms() const {
    std::vector<PageForm> out;
    for (DOMElement* form : elementsNamed(document_.get(), "form")) {
        PageForm f;
        const std::string action = cleanReference(form->attribute("action").value_or(""));
        f.action = action.empty() ? url_ : resolveURL(base_, action).value_or("");
        f.method = lower(form->attribute("method").value_or("get")) == "post" ? "POST" : "GET";
        for (auto& c : controlsOf(form, {})) {
            if (c.isButton) f.buttons.push_back(std::move(c.button));
            else if (c.included) f.fields.push_back(std::move(c.field));
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::optional<NavigationRequest> Page::followLink(std::string_view text) const {
    for (const auto& link : links())
        if (link.text == text) {
            if (link.url.empty()) return std::nullopt;
            return NavigationRequest{"GET", link.url, {}, {}};
        }
    return std::nullopt;
}

namespace {

std::optional<NavigationRequest> buildSubmission(const DOMElement* form, const std::string& pageURL,
                                                 const std::string& base, const DOMElement* submitter,
                                                 const std::map<std::string, std::string>& fill) {
    const std::string action = cleanReference(form->attribute("action").value_or(""));
    std::string target = action.empty() ? pageURL : resolveURL(base, action).value_or("");
    if (leadsNowhere(target)) return std::nullopt;

    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& c : controlsOf(form, fill)) {
        if (c.isButton) {
            if (c.element == submitter && !c.button.name.empty()) entries.emplace_back(c.button.name, c.button.value);
        } else if (c.included) {
            entries.emplace_back(c.field.name, c.field.value);
        }
    }
    const std::string encoded = formURLEncode(entries);
    if (lower(form->attribute("method").value_or("get")) == "post")
        return NavigationRequest{"POST", target, "application/x-www-form-urlencoded", encoded};

    // A GET submission's fields replace the action's query.
    URLParts p = split(target);
    p.query = encoded;
    return NavigationRequest{"GET", join(p), {}, {}};
}

}  // namespace

std::optional<NavigationRequest> Page::submit(std::string_view buttonText,
                                              const std::map<std::string, std::string>& fill) const {
    for (DOMElement* form : elementsNamed(document_.get(), "form"))
        for (const auto& c : controlsOf(form, {}))
            if (c.isButton && c.button.text == buttonText) return buildSubmission(form, url_, base_, c.element, fill);
    return std::nullopt;
}

std::optional<NavigationRequest> Page::submitForm(std::size_t index,
                                                  const std::map<std::string, std::string>& fill) const {
    const auto forms = elementsNamed(document_.get(), "form");
    if (index >= forms.size()) return std::nullopt;
    return buildSubmission(forms[index], url_, base_, nullptr, fill);
}

}  // namespace webkit

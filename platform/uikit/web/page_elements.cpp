/*
 * Reads what the layout needs from elements without changing them: numbers, embedded picture
 * bytes, control labels and enclosing links. The functions keep no state between calls, and those
 * that may find nothing answer an empty optional, an empty string or null.
 */
#include "uikit/web/page_elements.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "foundation/url.h"
#include "webkit/page.h"

namespace uikit::pageelements {

using webkit::DOMElement;
using webkit::DOMNode;

namespace {

std::string lower(std::string_view s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which the
    // bytes of UTF-8 text can be where char is signed.
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string collapsed(std::string_view s) { return webkit::collapseBlanks(s); }

}  // namespace

std::optional<double> numberAttribute(const DOMElement& e, const char* name) {
    auto v = e.attribute(name);
    if (!v) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(v->c_str(), &end);
    // strtod stops at the first character it cannot use, so "120px" gives 120. Written as !(d >
    // 0), the test turns away NaN along with zero and negatives.
    if (end == v->c_str() || !(d > 0) || !std::isfinite(d)) return std::nullopt;
    return std::min(d, 10000.0);
}

std::optional<std::string> dataURLBytes(std::string_view src) {
    std::string head = lower(src.substr(0, 5));
    if (head != "data:") return std::nullopt;
    auto comma = src.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // The five characters before this hold no comma, so comma is at least 5 and the length cannot
    // wrap around.
    std::string meta = lower(src.substr(5, comma - 5));
    std::string_view payload = src.substr(comma + 1);
    if (meta.size() >= 7 && meta.compare(meta.size() - 7, 7, ";base64") == 0) {
        std::string clean;
        // Percent decoding comes first, because base64 signs may be escaped (%2B for +) and
        // escaped blanks must be dropped too.
        for (char c : foundation::percentDecode(payload))
            if (!isBlank(c)) clean += c;
        gsize n = 0;
        guchar* bytes = g_base64_decode(clean.c_str(), &n);
        std::string out(reinterpret_cast<const char*>(bytes), n);
        g_free(bytes);
        return out;
    }
    return foundation::percentDecode(payload);
}

std::string inputType(const DOMElement& e) { return lower(e.attribute("type").value_or("text")); }

std::string buttonLabel(const DOMElement& e) {
    if (e.localName() == "button") return collapsed(e.textContent());
    std::string type = inputType(e);
    if (auto v = e.attribute("value")) return collapsed(*v);
    if (type == "submit") return "Submit";
    if (type == "reset") return "Reset";
    return "";
}

std::string selectedOption(const DOMElement& select) {
    std::string first, chosen;
    bool found = false;
    // The walk goes on after a match, so found makes it ignore the rest and the first selected
    // option wins. With none selected, the first option with any text is shown.
    webkit::forEachDescendant(&select, [&](const DOMNode* n) {
        auto* o = dynamic_cast<const DOMElement*>(n);
        if (!o || o->localName() != "option" || found) return;
        std::string text = collapsed(o->textContent());
        if (first.empty()) first = text;
        if (o->hasAttribute("selected")) {
            chosen = text;
            found = true;
        }
    });
    return found ? chosen : first;
}

const DOMElement* enclosingLink(const DOMElement* e) {
    for (const DOMNode* n = e; n; n = n->parentNode())
        if (auto* a = dynamic_cast<const DOMElement*>(n); a && a->localName() == "a" && a->hasAttribute("href"))
            return a;
    return nullptr;
}

}  // namespace uikit::pageelements

/*
 * Scans property list XML once, without building values, and fails when arrays and dictionaries
 * are open deeper than a given limit. Comments, CDATA sections, processing instructions and
 * declarations are jumped whole, so tags written inside a comment do not count. Other tags are
 * told apart by name, and a stack of open containers gives both the current depth and the kind a
 * closing tag must match.
 */
#include "foundation/plist_xml_nesting.h"

#include <string>
#include <vector>

namespace foundation {

namespace {

constexpr auto npos = std::string_view::npos;

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

// The end of a tag that starts at `at`: its '>' outside quoted values.
std::size_t tagEnd(std::string_view t, std::size_t at) {
    // Holds the quote character that opened the value, so a '>' or the other kind of quote inside
    // it is passed over.
    char quote = 0;
    for (std::size_t i = at; i < t.size(); ++i) {
        const char c = t[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return npos;
}

Failure malformed(std::string why) { return {"malformed property list", std::move(why)}; }

}  // namespace

Result<void> checkXMLPropertyListNesting(std::string_view t, int maxDepth) {
    std::vector<bool> open;  // true: a dictionary
    for (std::size_t i = t.find('<'); i != npos; i = t.find('<', i)) {
        std::string_view rest = t.substr(i);
        std::string_view closer;
        if (rest.starts_with("<!--")) closer = "-->";
        else if (rest.starts_with("<![CDATA[")) closer = "]]>";
        else if (rest.starts_with("<?")) closer = "?>";
        else if (rest.starts_with("<!")) closer = ">";
        if (!closer.empty()) {
            const std::size_t end = t.find(closer, i + 2);
            if (end == npos) return malformed("unterminated markup");
            i = end + closer.size();
            continue;
        }
        const bool closing = rest.starts_with("</");
        // For "</dict>" at 0 the name runs from 2 to 6, for "<dict>" from 1 to 5.
        std::size_t nameAt = i + (closing ? 2 : 1), nameEnd = nameAt;
        while (nameEnd < t.size() && isNameChar(t[nameEnd])) ++nameEnd;
        const std::size_t end = tagEnd(t, nameEnd);
        if (end == npos) return malformed("unterminated tag");
        const std::string_view name = t.substr(nameAt, nameEnd - nameAt);
        i = end + 1;
        if (name != "array" && name != "dict") continue;
        const bool dict = name == "dict";
        if (closing) {
            if (open.empty() || open.back() != dict) return malformed("</" + std::string(name) + "> closes nothing");
            open.pop_back();
        } else if (t[end - 1] != '/') {
            // Tested before the push: with a limit of 2, a third open container fails.
            // Self-closing ones never get here and add no depth.
            if (static_cast<int>(open.size()) >= maxDepth)
                return Failure{"property list nested too deeply",
                               "more than " + std::to_string(maxDepth) + " levels of arrays and dictionaries"};
            open.push_back(dict);
        }
    }
    return {};
}

}  // namespace foundation

// The XML property-list writer. Written by hand rather than through libplist,
// whose XML writer prints unsigned integers above INT64_MAX as negative ones.
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <unordered_set>

#include "foundation/collections.h"
#include "foundation/iso_date.h"
#include "foundation/plist.h"
#include "foundation/text_encoding.h"

namespace foundation {

namespace {

// Turns a value tree into XML property-list text by recursion. writeXMLPropertyList puts the
// header in the writer's buffer, has write append the root at depth 0, then adds the closing tag.
// write handles plain values itself, descends into arrays and dictionaries, and hands compactly
// stored records to writeFields. The first failure sets the error text and travels up as false,
// and the half-built buffer is then dropped.
constexpr int kMaxDepth = 512;

class XMLWriter {
public:
    std::string out;
    std::string error;

    // Indents before looking at the kind, so the buffer must stand at the start of a line on
    // entry; every successful branch ends with a newline to keep that true.
    bool write(const objc::Value& v, int depth) {
        const auto& s = v.storage();
        indent(depth);
        if (auto* b = std::get_if<bool>(&s)) {
            out += *b ? "<true/>\n" : "<false/>\n";
            return true;
        }
        if (auto* i = std::get_if<std::int64_t>(&s)) return element("integer", std::to_string(*i));
        if (auto* u = std::get_if<std::uint64_t>(&s)) return element("integer", std::to_string(*u));
        if (auto* d = std::get_if<double>(&s)) return element("real", real(*d));
        if (auto* str = std::get_if<std::string>(&s)) return text("string", *str);
        objc::Object* obj = v.object();
        if (!obj)
            return fail(v.isNil() ? "nil cannot be stored in a property list"
                                  : "value kind cannot be stored in a property list");
        if (auto* date = dynamic_cast<NSDate*>(obj)) return element("date", isoDate(date->timeIntervalSince1970()));
        if (auto* data = dynamic_cast<NSData*>(obj)) return element("data", base64Encode(data->bytes()));
        auto* array = dynamic_cast<NSArray*>(obj);
        auto* dict = dynamic_cast<NSDictionary*>(obj);
        if (!array && !dict)
            return fail("object of class " + objc::className(obj) + " cannot be stored in a property list");
        // Depth starts at 0, so containers at depths 0 to 511 pass and one at 512 fails. A plain
        // value may still sit at 512, having returned above.
        if (depth >= kMaxDepth) return fail("value nested too deeply for a property list");
        // open_ holds just the containers between the root and this one, so the insertion fails
        // only for an ancestor. The erase at the end lets one container appear twice side by side,
        // written in full each time.
        if (!open_.insert(obj).second) return fail("a container holds itself");
        if ((array && array->count() == 0) || (dict && dict->count() == 0)) {
            out += array ? "<array/>\n" : "<dict/>\n";
        } else if (array) {
            out += "<array>\n";
            // An element arrives as a value, or with a null item as index i in a compact store.
            // Both take depth + 1, so the layout is the same either way.
            bool ok = array->forEachElement([&](const objc::Value* item, const ArrayStore* store, std::size_t i) {
                return item ? write(*item, depth + 1) : writeFields(*store, i, depth + 1);
            });
            if (!ok) return false;
            indent(depth);
            out += "</array>\n";
        } else {
            out += "<dict>\n";
            bool ok = dict->forEachPair([&](std::string_view key, const objc::Value* item, std::string_view value) {
                indent(depth + 1);
                if (!text("key", key)) return false;
                if (item) return write(*item, depth + 1);
                // write would indent for itself; a compact text value bypasses it and needs this.
                indent(depth + 1);
                return text("string", value);
            });
            if (!ok) return false;
            indent(depth);
            out += "</dict>\n";
        }
        open_.erase(obj);
        return true;
    }

private:
    // An element held compactly, written as the array it stands for would be.
    bool writeFields(const ArrayStore& store, std::size_t i, int depth) {
        indent(depth);
        // The same limit as in write, also tested before the empty case. open_ is not needed here:
        // a field is a text, integer, date or truth, so it cannot lead back to a container.
        if (depth >= kMaxDepth) return fail("value nested too deeply for a property list");
        PlainField fields[ArrayStore::kMaxFields];
        const std::size_t n = store.fields(i, fields);
        if (n == 0) {
            out += "<array/>\n";
            return true;
        }
        out += "<array>\n";
        for (std::size_t k = 0; k < n; ++k) {
            const PlainField& f = fields[k];
            indent(depth + 1);
            bool ok = true;
            switch (f.kind) {
                case PlainField::Kind::Text:
                    ok = text("string", f.text);
                    break;
                case PlainField::Kind::Integer:
                    ok = element("integer", std::to_string(f.integer));
                    break;
                case PlainField::Kind::Date:
                    // The compact date is a bare number on another epoch; the offset shifts it to
                    // the seconds since 1970 that isoDate takes.
                    ok = element("date", isoDate(f.date + NSDate::kUnixOffset));
                    break;
                case PlainField::Kind::Bool:
                    out += f.integer ? "<true/>\n" : "<false/>\n";
                    break;
            }
            if (!ok) return false;
        }
        indent(depth);
        out += "</array>\n";
        return true;
    }

    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
    void indent(int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }
    // Appends the body unescaped, so text must escape its strings first; numbers, dates and base64
    // hold no markup characters.
    bool element(std::string_view tag, std::string_view body) {
        out += '<';
        out += tag;
        out += '>';
        out += body;
        out += "</";
        out += tag;
        out += ">\n";
        return true;
    }
    bool text(std::string_view tag, std::string_view s) {
        std::string body;
        body.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            // Moves i past the code point read; the loop has no step of its own.
            char32_t cp = nextCodePoint(s, i);
            if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF)
                return fail("text holds a control character that XML cannot carry");
            if (cp == '&') body += "&amp;";
            else if (cp == '<') body += "&lt;";
            else if (cp == '>') body += "&gt;";
            else appendUTF8(body, cp);
        }
        return element(tag, body);
    }
    static std::string real(double d) {
        // Handled before to_chars, whose "nan" and "inf" would otherwise gain a ".0" below.
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
        char buf[64];
        // Gives the shortest digits that read back as the same double: 1.0 comes out as "1" and
        // becomes "1.0" below, while 1e+22 already has its "e".
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        std::string s(buf, r.ptr);
        // Keep it a real for readers that look at the text.
        if (s.find_first_of(".eE") == std::string::npos) s += ".0";
        return s;
    }
    static std::string isoDate(double unixSeconds) { return formatISODate(unixSeconds); }

    std::unordered_set<const objc::Object*> open_;
};

}  // namespace

Result<std::string> writeXMLPropertyList(const objc::Value& value) {
    XMLWriter w;
    w.out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!w.write(value, 0)) return Failure{w.error};
    w.out += "</plist>\n";
    return w.out;
}

}  // namespace foundation

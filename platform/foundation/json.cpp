/*
 * Turns JSON text into property-list values and back. parseJSON hands a padded copy of the text to
 * simdjson, Converter builds the tree while simdjson walks the text once from front to back, and a
 * last check refuses anything but white space after the root. toJSON goes the other way by
 * recursion in write, with quote and appendEscapedASCII for strings and keys. Both directions
 * count levels against kJSONMaxNesting, so a change to the counting in one needs the same change
 * in the other.
 */
#include "foundation/json.h"

#include <simdjson.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "foundation/collections.h"
#include "foundation/iso_date.h"
#include "foundation/text_encoding.h"
#include "objc/runtime.h"

namespace foundation {

namespace {

namespace od = simdjson::ondemand;

// A JSON integer too large for 64 bits: simdjson refuses it, we keep it as a
// double like other readers do. Only a well-formed integer qualifies.
bool bigInteger(std::string_view raw, double& out) {
    // The raw token may run on to the start of the next one, so trailing white space is cut before
    // the digits are checked.
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t'))
        raw.remove_suffix(1);
    std::size_t i = raw.size() && raw[0] == '-' ? 1 : 0;
    // JSON allows no leading zero, so "007" and "-" fail here. A fraction or an exponent fails in
    // the loop below.
    if (i >= raw.size() || raw[i] < '1' || raw[i] > '9') return false;
    for (std::size_t k = i; k < raw.size(); ++k)
        if (raw[k] < '0' || raw[k] > '9') return false;
    // strtod needs a terminated string, which a view into the text is not. 18446744073709551616,
    // which is 2^64, becomes about 1.8446744e19.
    out = std::strtod(std::string(raw).c_str(), nullptr);
    return true;
}

// Reads the document into values without recursion: each open array or
// object is a frame of its own, so the nesting costs heap, never stack, and
// is refused past kJSONMaxNesting.
class Converter {
public:
    // Set by the step that fails; parseJSON passes it on as the failure's text.
    std::string error;
    // Where a root number that simdjson refused ends; it did not move past it.
    const char* rootEnd = nullptr;

    // Reads the root, then works on the innermost open container until none is left. For
    // [1,{"a":2}] the root frame adds 1, then the empty dictionary, whose own frame is now on top;
    // it takes "a" and is popped, and the root frame finds its end. Working from the top of the
    // stack also keeps to the order of the text, which simdjson's forward-only reading requires.
    bool build(od::document& doc, objc::Value& out) {
        if (!value(doc, out)) return false;
        while (!open_.empty()) {
            Frame& f = open_.back();
            if (!f.next()) {
                open_.pop_back();
                continue;
            }
            // Held by the frame, which value() may move.
            NSArray* const array = f.array.get();
            NSDictionary* const dict = f.dict.get();
            std::string_view key;
            od::value child;
            simdjson::error_code e;
            if (array) {
                e = (*f.element).get(child);
            } else {
                // Dereferenced once per step, since that already moves simdjson past the key and
                // its colon. The key is read before the value for the same reason: the text is
                // passed only once.
                auto field = *f.field;
                e = field.unescaped_key().get(key);
                if (!e) e = field.value().get(child);
            }
            if (e) return fail(e);
            objc::Value x;
            if (!value(child, x)) return false;
            // A container goes in before its contents are read: they land
            // in it through its frame.
            if (array) array->addObject(x);
            else dict->setObjectForKey(x, key);
        }
        return true;
    }

private:
    // A container being filled and the place reached in it. The Ref that is set tells which pair
    // of iterators is in use; the other pair stays untouched.
    struct Frame {
        Ref<NSArray> array;  // one of the two
        Ref<NSDictionary> dict;
        od::array_iterator element, elementsEnd;
        od::object_iterator field, fieldsEnd;
        bool started = false;

        // Steps past the element read last; false past the last one.
        bool next() {
            // The first call must not advance, as begin() already stands on the first element. An
            // empty container ends on that first call.
            if (started) array ? void(++element) : void(++field);
            started = true;
            return array ? element != elementsEnd : field != fieldsEnd;
        }
    };
    std::vector<Frame> open_;

    // A scalar into `out`, or an empty container into `out` and a frame
    // that reads its contents.
    template <class V>
    bool value(V& v, objc::Value& out) {
        od::json_type type;
        // simdjson judges the type by the first character alone, so a malformed token is only
        // found by the typed read that follows.
        if (auto e = v.type().get(type)) return fail(e);
        switch (type) {
            case od::json_type::array: {
                // Checked before simdjson enters the array, so a refused level leaves no frame
                // behind.
                if (!roomForOneMore()) return false;
                od::array a;
                if (auto e = v.get_array().get(a)) return fail(e);
                Frame f;
                f.array = NSArray::create();
                if (auto e = a.begin().get(f.element)) return fail(e);
                if (auto e = a.end().get(f.elementsEnd)) return fail(e);
                // `out` and the frame refer to the same array, so what the frame adds later shows
                // up in the tree.
                out = f.array;
                open_.push_back(std::move(f));
                return true;
            }
            case od::json_type::object: {
                if (!roomForOneMore()) return false;
                od::object o;
                if (auto e = v.get_object().get(o)) return fail(e);
                Frame f;
                f.dict = NSDictionary::create();
                if (auto e = o.begin().get(f.field)) return fail(e);
                if (auto e = o.end().get(f.fieldsEnd)) return fail(e);
                out = f.dict;
                open_.push_back(std::move(f));
                return true;
            }
            case od::json_type::string: {
                std::string_view s;
                if (auto e = v.get_string().get(s)) return fail(e);
                // The view points into the parser's own buffer, which the next parse reuses, so
                // the text is copied.
                out = objc::Value(std::string(s));
                return true;
            }
            case od::json_type::boolean: {
                bool b;
                if (auto e = v.get_bool().get(b)) return fail(e);
                out = objc::Value(b);
                return true;
            }
            case od::json_type::null: {
                bool isNull = false;
                if (auto e = v.is_null().get(isNull)) return fail(e);
                // A token such as "nul" has the type null but is not the word null.
                if (!isNull) return fail(simdjson::N_ATOM_ERROR);
                out = objc::Value();
                return true;
            }
            case od::json_type::number:
                return number(v, out);
        }
        return fail(simdjson::INCORRECT_TYPE);
    }

    bool roomForOneMore() {
        // Finished containers are already popped, so the size is the current depth and siblings do
        // not add up. With 512 open, the next container is refused.
        if (open_.size() < static_cast<std::size_t>(kJSONMaxNesting)) return true;
        error = "nesting deeper than " + std::to_string(kJSONMaxNesting) + " levels";
        return false;
    }

    // Asks for the kind first and then reads that kind: simdjson 3.0's
    // get_number() reads reals with many digits as 0.
    template <class V>
    bool number(V& v, objc::Value& out) {
        od::number_type kind;
        auto e = v.get_number_type().get(kind);
        if (!e) {
            // 9223372036854775807 is still signed; one more takes the unsigned branch.
            if (kind == od::number_type::signed_integer) {
                int64_t i;
                if (!(e = v.get_int64().get(i))) out = objc::Value(static_cast<long long>(i));
            } else if (kind == od::number_type::unsigned_integer) {
                uint64_t u;
                if (!(e = v.get_uint64().get(u))) out = objc::Value(static_cast<unsigned long long>(u));
            } else {
                double d;
                if (!(e = v.get_double().get(d))) out = objc::Value(d);
            }
        }
        if (!e) return true;
        double big;
        std::string_view raw = v.raw_json_token();
        if (bigInteger(raw, big)) {
            out = objc::Value(big);
            // Only a root number needs this. Inside a container, the parent's iterator steps past
            // the token.
            if constexpr (std::is_same_v<V, od::document>) rootEnd = raw.data() + raw.size();
            return true;
        }
        // 1e999 ends here: it is refused as a real and is no plain integer either.
        return fail(e);
    }
    bool fail(simdjson::error_code e) {
        error = simdjson::error_message(e);
        return false;
    }
};

void quote(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = nextCodePoint(s, i);
        if (cp < 0x80) appendEscapedASCII(out, static_cast<unsigned char>(cp));
        else appendUTF8(out, cp);
    }
    out += '"';
}

// `depth` counts the containers around `v`, 0 for the root.
void write(std::string& out, const objc::Value& v, int depth) {
    const auto& s = v.storage();
    if (auto* b = std::get_if<bool>(&s)) {
        out += *b ? "true" : "false";
    } else if (auto* i = std::get_if<std::int64_t>(&s)) {
        out += std::to_string(*i);
    } else if (auto* u = std::get_if<std::uint64_t>(&s)) {
        out += std::to_string(*u);
    } else if (auto* d = std::get_if<double>(&s)) {
        if (!std::isfinite(*d)) {
            out += "null";
        } else {
            char buf[64];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double, well within 64 bytes. 3.0 gives "3" and gets ".0" below; 1e300 gives
            // "1e+300" and stays.
            auto r = std::to_chars(buf, buf + sizeof buf, *d);
            std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
            out += text;
            // Keep a whole real a real when read back.
            if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
        }
    } else if (auto* str = std::get_if<std::string>(&s)) {
        quote(out, *str);
    } else if (v.isNil()) {
        // Scalars and nil are handled before the depth test, so those inside the deepest permitted
        // container are still written.
        out += "null";
    } else if (depth >= kJSONMaxNesting) {
        out += "null";  // deeper than parseJSON accepts, or a container holding itself
    } else if (auto* a = v.as<NSArray>()) {
        out += '[';
        for (std::size_t k = 0; k < a->count(); ++k) {
            if (k) out += ',';
            write(out, a->items()[k], depth + 1);
        }
        out += ']';
    } else if (auto* dict = v.as<NSDictionary>()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : dict->map()) {
            if (!first) out += ',';
            first = false;
            quote(out, key);
            out += ':';
            write(out, item, depth + 1);
        }
        out += '}';
    } else if (auto* data = v.as<NSData>()) {
        // Written as plain strings, so data and dates come back from parseJSON as strings.
        quote(out, base64Encode(data->bytes()));
    } else if (auto* date = v.as<NSDate>()) {
        quote(out, formatISODate(date->timeIntervalSince1970()));
    } else if (auto* obj = dynamic_cast<objc::NSObject*>(v.object())) {
        quote(out, obj->description());
    } else {
        out += "null";
    }
}

}  // namespace

Result<objc::Value> parseJSON(std::string_view text) {
    // Kept per thread so its buffers are reused between calls. A parser serves one document at a
    // time, so `doc` must not outlive this call.
    thread_local od::parser parser;
    // simdjson reads some bytes past the end of the text, so it needs this copy with spare room.
    // `doc` and rootEnd point into it.
    simdjson::padded_string padded(text);
    od::document doc;
    Converter c;
    objc::Value out;
    auto e = parser.iterate(padded).get(doc);
    // build runs only when iterate succeeded; an empty text already fails there.
    bool ok = !e && c.build(doc, out);
    if (e) c.error = simdjson::error_message(e);
    bool trailing = false;
    if (ok && c.rootEnd) {
        // The reader still stands before a root number it refused, so its position says nothing
        // here; the text after the token is searched instead.
        std::string_view rest(c.rootEnd, static_cast<std::size_t>(padded.data() + padded.size() - c.rootEnd));
        trailing = rest.find_first_not_of(" \t\r\n") != std::string_view::npos;
    } else if (ok) {
        // After a complete root, OUT_OF_BOUNDS means that no token is left. For "[1] x" the reader
        // stands at x, and the text is refused.
        trailing = doc.current_location().error() != simdjson::OUT_OF_BOUNDS;
    }
    if (trailing) {
        ok = false;
        c.error = simdjson::error_message(simdjson::TRAILING_CONTENT);
    }
    if (!ok) return Failure{c.error.empty() ? "not JSON" : c.error, {}, EINVAL};
    return out;
}

void appendEscapedASCII(std::string& out, unsigned char c) {
    static const char* hex = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
    }
}

std::string toJSON(const objc::Value& value) {
    std::string out;
    write(out, value, 0);
    return out;
}

}  // namespace foundation

#include "cloudemu/json_writer.h"

#include "foundation/json.h"

namespace cloudemu {

void appendQuoted(std::string& out, std::string_view s) {
    // Text of ASCII alone, nearly every name and address, is escaped here in
    // one pass; at the first other byte what was written is taken back and
    // the platform's writer, which also replaces bytes that are not UTF-8,
    // writes the whole text.
    const std::size_t start = out.size();
    out += '"';
    std::size_t plain = 0;  // the start of the bytes not yet written
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
        if (c >= 0x80) {
            out.resize(start);
            out += foundation::toJSON(objc::Value(s));
            return;
        }
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        foundation::appendEscapedASCII(out, c);
    }
    out.append(s.data() + plain, s.size() - plain);
    out += '"';
}

std::string jsonQuote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    appendQuoted(out, s);
    return out;
}

void JsonObject::key(std::string_view k) {
    if (!body_.empty()) body_ += ',';
    appendQuoted(body_, k);
    body_ += ':';
}

JsonObject& JsonObject::str(std::string_view k, std::string_view v) {
    key(k);
    appendQuoted(body_, v);
    return *this;
}

JsonObject& JsonObject::num(std::string_view k, std::int64_t v) {
    key(k);
    body_ += std::to_string(v);
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view k, bool v) {
    key(k);
    body_ += v ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::null(std::string_view k) {
    key(k);
    body_ += "null";
    return *this;
}

// The text goes in unescaped, so it must already be complete JSON.
JsonObject& JsonObject::raw(std::string_view k, std::string_view json) {
    key(k);
    body_ += json;
    return *this;
}

void JsonObject::appendTo(std::string& out) const {
    out += '{';
    out += body_;
    out += '}';
}

JsonArray& JsonArray::raw(std::string_view json) {
    if (!body_.empty()) body_ += ",";
    body_ += json;
    return *this;
}

JsonArray& JsonArray::add(const JsonObject& o) {
    if (!body_.empty()) body_ += ',';
    o.appendTo(body_);
    return *this;
}

}  // namespace cloudemu

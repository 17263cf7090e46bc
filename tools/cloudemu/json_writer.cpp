/*
 * Builds JSON text by appending to a string, one field or element at a time. Each field method
 * writes the key first and then its value, and returns the object so that calls can be chained.
 * The braces or brackets are added by done(), which leaves the body unchanged.
 */
#include "cloudemu/json_writer.h"

#include "foundation/json.h"

namespace cloudemu {

std::string jsonQuote(std::string_view s) { return foundation::toJSON(objc::Value(s)); }

// A comma is needed exactly when something was written before, which a non-empty body shows.
void JsonObject::key(std::string_view k) {
    if (!body_.empty()) body_ += ",";
    body_ += jsonQuote(k) + ":";
}

JsonObject& JsonObject::str(std::string_view k, std::string_view v) {
    key(k);
    body_ += jsonQuote(v);
    return *this;
}

JsonObject& JsonObject::num(std::string_view k, std::int64_t v) {
    key(k);
    body_ += foundation::toJSON(objc::Value(static_cast<long long>(v)));
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view k, bool v) {
    key(k);
    body_ += foundation::toJSON(objc::Value(v));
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

JsonArray& JsonArray::raw(std::string_view json) {
    if (!body_.empty()) body_ += ",";
    body_ += json;
    return *this;
}

}  // namespace cloudemu

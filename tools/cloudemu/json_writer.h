#pragma once
// Building JSON replies in the order each service writes its fields. Every
// scalar is encoded as the platform's JSON writer encodes it, so names that
// are not valid UTF-8 still make valid JSON; this only keeps the order.
#include <cstdint>
#include <string>
#include <string_view>

namespace cloudemu {

std::string jsonQuote(std::string_view s);
// The same, written at the end of `out`.
void appendQuoted(std::string& out, std::string_view s);

class JsonObject {
public:
    JsonObject& str(std::string_view key, std::string_view value);
    JsonObject& num(std::string_view key, std::int64_t value);
    JsonObject& boolean(std::string_view key, bool value);
    JsonObject& null(std::string_view key);
    // `json` is the text of another JsonObject or JsonArray.
    JsonObject& raw(std::string_view key, std::string_view json);
    std::string done() const { return "{" + body_ + "}"; }
    // The object written at the end of `out`, without a text of its own.
    void appendTo(std::string& out) const;
    std::size_t size() const { return body_.size() + 2; }
    // Empty again, keeping its room: one object reused for every entry of
    // a listing allocates once.
    void clear() { body_.clear(); }

private:
    void key(std::string_view k);
    std::string body_;
};

class JsonArray {
public:
    JsonArray& raw(std::string_view json);
    // The object written straight into the array, without a text of its own.
    JsonArray& add(const JsonObject& o);
    std::string done() const { return "[" + body_ + "]"; }
    void reserve(std::size_t bytes) { body_.reserve(bytes); }

private:
    std::string body_;
};

}  // namespace cloudemu

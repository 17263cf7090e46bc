#pragma once
// Building JSON replies by hand: every reply shape of the four services is
// written out field by field, so the writer only needs escaping and order.
#include <cstdint>
#include <string>
#include <string_view>

namespace cloudemu {

std::string jsonQuote(std::string_view s);

class JsonObject {
public:
    JsonObject& str(std::string_view key, std::string_view value);
    JsonObject& num(std::string_view key, std::int64_t value);
    JsonObject& boolean(std::string_view key, bool value);
    JsonObject& null(std::string_view key);
    JsonObject& raw(std::string_view key, std::string_view json);
    std::string done() const { return "{" + body_ + "}"; }

private:
    void key(std::string_view k);
    std::string body_;
};

class JsonArray {
public:
    JsonArray& raw(std::string_view json);
    std::string done() const { return "[" + body_ + "]"; }

private:
    std::string body_;
};

}  // namespace cloudemu

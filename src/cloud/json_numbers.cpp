/*
 * Scans JSON text once, skipping strings, and overwrites numbers that are out of range in a copy
 * made at the first such number. Replacements keep the token's length, so one position serves both
 * texts.
 */
#include "cloud/json_numbers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace bl {

namespace {

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// What a number token should read as, or none when the parser takes it.
const char* replacementFor(std::string_view token) {
    const bool negative = token.front() == '-';
    if (token.find_first_of(".eE") == std::string_view::npos) {
        std::string_view magnitude = token.substr(negative ? 1 : 0);
        if (magnitude.empty() || (magnitude.size() > 1 && magnitude[0] == '0') ||
            magnitude.find_first_not_of("0123456789") != std::string_view::npos)
            return nullptr;  // not a JSON number: left for the parser to refuse
        const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
        // Without leading zeros, more digits means larger, and equal lengths compare as text:
        // 18446744073709551616 exceeds the unsigned limit in its last digit and is replaced.
        bool tooLarge = magnitude.size() > limit.size() || (magnitude.size() == limit.size() && magnitude > limit);
        if (!tooLarge) return nullptr;
        return negative ? "-9223372036854775808" : "18446744073709551615";
    }
    std::string copy(token);
    // 1e999 reads as infinity and becomes 0; 1e-999 underflows to a finite value and is left
    // alone. The copy supplies the terminating null that strtod needs.
    double v = std::strtod(copy.c_str(), nullptr);
    return std::isinf(v) ? "0" : nullptr;
}

}  // namespace

std::optional<std::string> numbersWithinRange(std::string_view json) {
    std::optional<std::string> out;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // Steps over the escaped character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t end = i;
        while (end < json.size() && isNumberChar(json[end])) ++end;
        const char* replacement = replacementFor(json.substr(i, end - i));
        if (replacement && std::strlen(replacement) <= end - i) {
            if (!out) out.emplace(json);
            std::size_t n = std::strlen(replacement);
            out->replace(i, n, replacement);
            // 1e999 becomes 0 and four spaces, which JSON allows after a number.
            std::memset(out->data() + i + n, ' ', end - i - n);
        }
        // The loop's own increment then lands on the first character after the token.
        i = end - 1;
    }
    return out;
}

}  // namespace bl

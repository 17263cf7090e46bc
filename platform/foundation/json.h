#pragma once
// JSON reading into property-list values, and writing them back for tools.
#include <string>
#include <string_view>

#include "foundation/result.h"
#include "objc/value.h"

namespace foundation {

// The deepest nesting of arrays and objects that parseJSON reads. Service
// replies nest a few levels; values are freed, compared and written by
// recursion, so a tree from outside input must stay shallow enough for any
// thread's stack. toJSON writes containers deeper than this as null, so
// whatever parses writes back whole.
inline constexpr int kJSONMaxNesting = 512;

// Objects become NSDictionary (a repeated key keeps its last value), arrays
// NSArray, strings strings, true/false bool, integers int64 (uint64 from
// 2^63 on, double beyond 2^64), other numbers double, and null nil (absent
// from a dictionary; a nil element in an array). Anything that is not one
// complete JSON text, trailing garbage included, or that nests deeper than
// kJSONMaxNesting, fails.
Result<objc::Value> parseJSON(std::string_view text);

// Writes compact JSON: dictionaries in key order, strings escaped (malformed
// UTF-8 replaced), NaN and infinities as null, NSData as base64 text, NSDate
// as an ISO 8601 UTC text, other objects by their description.
std::string toJSON(const objc::Value& value);

// Appends how JSON text writes an ASCII byte that a string may not hold as
// it stands (a quote, a backslash, a control character); any other byte as
// it is.
void appendEscapedASCII(std::string& out, unsigned char c);

}  // namespace foundation

#pragma once
// Property lists: reading (binary or XML), writing (binary or XML) and
// writing files so that a reader never sees half of one.
//
// The value model is objc::Value: NSDictionary, NSArray, NSData, NSDate and
// the scalars string, bool, int64, uint64 and double.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "foundation/result.h"
#include "objc/value.h"

namespace foundation {

// Arrays and dictionaries nested deeper than this are refused by the
// readers, as by the writers.
inline constexpr int kPropertyListMaxNesting = 512;

// Parses a binary ("bplist00") or XML property list. Fails when the bytes
// are not a property list or nest deeper than kPropertyListMaxNesting.
// Integers come back as int64, unsigned ones above INT64_MAX as uint64.
Result<objc::Value> readPropertyList(std::string_view bytes);

// Encodes a value as a binary property list in time linear in its size.
// Fails when the value holds something a property list cannot carry: nil in
// an array, a non-property-list object, a container that contains itself,
// or nesting deeper than 512 levels.
Result<std::string> writeBinaryPropertyList(const objc::Value& value);

// Encodes a value as an XML property list; failures as above.
Result<std::string> writeXMLPropertyList(const objc::Value& value);

// Writes the bytes beside `realPath`, flushes them to disk and renames them
// over it, so the file holds either its old or its new contents. The new
// file has `mode` from its creation on. On failure the partial file is
// removed, the old file is untouched, and the failure carries the errno.
Result<void> writeFileAtomically(const std::string& realPath, std::string_view bytes, mode_t mode);

}  // namespace foundation

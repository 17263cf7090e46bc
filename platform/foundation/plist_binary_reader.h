#pragma once
// A direct reader of binary property lists into the value model.
#include <string_view>

#include "foundation/result.h"
#include "objc/value.h"

namespace foundation {

// Reads a "bplist00" file. Fails for bytes that do not begin as one ("not
// a binary property list": the caller may then try a general reader) and
// for one that is not well formed or holds other than the value model's
// kinds, such as null, fill or set objects ("malformed binary property list").
Result<objc::Value> readBinaryPropertyList(std::string_view bytes);

}  // namespace foundation

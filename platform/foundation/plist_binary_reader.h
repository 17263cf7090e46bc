#pragma once
// A direct reader of binary property lists into the value model.
#include <string_view>

#include "objc/value.h"

namespace foundation {

// Reads a "bplist00" file. False, with `out` untouched, for anything that is
// not a well-formed binary property list of the value model's kinds (no
// null, fill or set objects); the caller may then try a general reader.
bool readBinaryPropertyList(std::string_view bytes, objc::Value& out);

}  // namespace foundation

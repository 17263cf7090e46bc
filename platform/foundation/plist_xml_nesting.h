#pragma once
// How deep the containers of an XML property list go, read before the
// general reader sees the text: that reader builds and frees its tree by
// recursion, so a deep file would take it past the stack.
#include <string_view>

#include "foundation/result.h"

namespace foundation {

// Fails when arrays and dictionaries nest deeper than `maxDepth`, or when
// their tags do not pair up (the file is then malformed anyway). Comments,
// character data, processing instructions and the document type are
// skipped as XML skips them.
Result<void> checkXMLPropertyListNesting(std::string_view text, int maxDepth);

}  // namespace foundation

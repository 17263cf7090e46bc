#pragma once
// Bounds on markup before it reaches the HTML parser library, whose work
// grows with the square of the nesting and of an element's attribute count
// and whose tree is freed by recursion. Markup past a bound is refused.
#include <cstddef>
#include <string_view>

#include "foundation/result.h"

namespace webkit {

inline constexpr std::size_t kMaxHTMLBytes = 64u << 20;
// Open elements at any point, counting formatting elements that the parser
// may open again (unclosed <b>, <font>...) once more.
inline constexpr int kMaxHTMLNesting = 512;
inline constexpr int kMaxHTMLAttributes = 256;

// Checks the markup against the bounds. The nesting is estimated by a
// model of the parser's open elements that errs high on ordinary markup;
// the attribute count is exact for every place a tag may start.
foundation::Result<void> checkHTMLLimits(std::string_view html);

}  // namespace webkit

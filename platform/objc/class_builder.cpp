/*
 * Compares a selector's colons with the parameter count of its bound function: "setFrame:" has one
 * colon, so binding a function of two parameters prints both counts to stderr and aborts.
 */
#include "objc/class_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace objc::detail {

void checkArity(const Class* cls, std::string_view sel, std::size_t params) {
    auto colons = static_cast<std::size_t>(std::count(sel.begin(), sel.end(), ':'));
    if (colons == params) return;
    bool meta = cls && cls->isMetaclass();
    std::fprintf(stderr, "%s: %c%.*s takes %zu argument%s but its bound function takes %zu\n",
                 cls ? cls->name().c_str() : "?", meta ? '+' : '-', static_cast<int>(sel.size()), sel.data(), colons,
                 colons == 1 ? "" : "s", params);
    std::abort();
}

}  // namespace objc::detail

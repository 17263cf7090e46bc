#include "startup/host_name_roles.h"

#include <array>

#include "common/host_name_table.h"

namespace bl {

namespace {

constexpr int kClass = -1;
// The role leaves the arguments to the host: the options sheet is built
// during an operation whose arguments are passed on unchanged, whatever
// they are.
constexpr int kAsTheHostHasIt = -2;

// Arguments each selector entry takes, by role.
constexpr std::array<int, kHostNameCount> kArity = {
    1, 1, 1, 2, 2, kAsTheHostHasIt, kClass, 1, 1, kClass, kClass, 0,
};

bool isIdentChar(char c, bool first) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (!first && c >= '0' && c <= '9');
}

}  // namespace

bool hostNameIsClass(int index) { return index >= 0 && index < kHostNameCount && kArity[index] == kClass; }

bool hostNameFitsRole(const std::string& name, int index) {
    if (index < 0 || index >= kHostNameCount) return false;
    int arity = kArity[static_cast<std::size_t>(index)];
    if (name.empty() || !isIdentChar(name[0], true)) return false;
    int colons = 0;
    bool partStart = true;
    for (char c : name) {
        if (c == ':') {
            if (partStart) return false;  // empty keyword
            ++colons;
            partStart = true;
            continue;
        }
        if (!isIdentChar(c, false)) return false;
        partStart = false;
    }
    if (arity == kClass || arity == 0) return colons == 0;
    if (arity == kAsTheHostHasIt) return colons == 0 || name.back() == ':';
    return colons == arity && name.back() == ':';
}

}  // namespace bl

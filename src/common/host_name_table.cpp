#include "common/host_name_table.h"

namespace bl {

namespace {
HostNames& current() {
    static HostNames names;
    return names;
}
}  // namespace

const HostNames& hostNames() { return current(); }

void setHostNames(const HostNames& names) { current() = names; }

}  // namespace bl

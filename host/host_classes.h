#pragma once
// Registers the host's classes with the runtime.
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Registers every host class but the one named `without` (a test switch:
// a host that lacks that class).
void registerHostClasses(const std::string& without = {});

// The names `without` may take, in the order of registration.
std::vector<std::string_view> hostClassNames();

}  // namespace host

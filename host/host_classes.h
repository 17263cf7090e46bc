#pragma once
// Registers the host's classes with the runtime.
#include <string>

namespace host {

// Registers every host class but the one named `without` (a test switch:
// a host that lacks that class).
void registerHostClasses(const std::string& without = {});

}  // namespace host

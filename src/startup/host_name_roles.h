#pragma once
// What a host name table entry must look like for its role: a class name is
// one identifier; a selector is an identifier or a run of "keyword:" parts,
// as many as the role's arguments where the role fixes them.
#include <string>

namespace bl {

bool hostNameFitsRole(const std::string& name, int index);

// True when entry `index` names a class rather than a selector.
bool hostNameIsClass(int index);

}  // namespace bl

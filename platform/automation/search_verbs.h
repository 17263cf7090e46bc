#pragma once
// Script verbs of search bars:
//   search TEXT    pulls the shown list down to its search field, types the
//                  text and confirms it with the Search key
#include <string>

#include "automation/automation.h"

namespace automation {

foundation::Result<void> searchFor(const std::string& text);

void registerSearchVerbs();

}  // namespace automation

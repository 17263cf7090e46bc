#pragma once
// Script verbs of the file browser:
//   pick files PATH...     in the shown browser: open each file's folder, tick
//                          the file, then tap Done
//   choose folder PATH     in the shown browser (choosing a folder or saving):
//                          open the folder and tap Choose
//   print files PATH       the folder's entries sorted by name, one a line:
//                          NAME<TAB>SIZE<TAB>LINKS
#include <string>
#include <vector>

#include "automation/automation.h"

namespace automation {

// Acts in the browser on screen as a user would; the error says what was
// not on screen or not in the folder.
foundation::Result<void> pickFiles(const std::vector<std::string>& paths);
foundation::Result<void> chooseFolder(const std::string& path);
// The listing of `print files`.
foundation::Result<std::string> listFiles(const std::string& path);

void registerFinderVerbs();

}  // namespace automation

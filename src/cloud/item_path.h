#pragma once
// How the browser names an item: its folder's path and its name, the key of
// the account's maps and of the stored listings.
#include <string>
#include <string_view>

namespace bl {

// A folder path with a name appended as a path component ("/" + "a" is "/a").
std::string itemPath(std::string_view folderPath, std::string_view name);

}  // namespace bl

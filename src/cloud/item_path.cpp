/*
 * Strips the folder's trailing slashes before joining: "/a//" and "b" give "/a/b".
 */
#include "cloud/item_path.h"

namespace bl {

std::string itemPath(std::string_view folderPath, std::string_view name) {
    std::string p(folderPath);
    while (!p.empty() && p.back() == '/') p.pop_back();
    p += '/';
    p += name;
    return p;
}

}  // namespace bl

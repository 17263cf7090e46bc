#pragma once
// The order in which the file browser lists names: case ignored, runs of
// digits compared by value (file2 before file10), accents breaking ties, in
// the collation of the user's language; names that still compare equal are
// ordered byte by byte so the order never depends on the input order.
#include <string>
#include <vector>

namespace finder {

// True when a comes before b.
bool nameLess(const std::string& a, const std::string& b);

// Sorts names in place.
void sortNames(std::vector<std::string>& names);

}  // namespace finder

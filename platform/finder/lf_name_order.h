#pragma once
// The order in which names are listed, by the file browser and by every other
// list of files on the device: case ignored, runs of digits compared by value
// (file2 before file10), accents breaking ties, in the collation of the
// device's language; names that still compare equal are ordered byte by byte
// so the order never depends on the input order.
#include <string>
#include <vector>

struct UCollator;

namespace finder {

// The ICU locale whose collation orders names: the device's language, with
// English when none is set.
std::string nameOrderLocale();
// A new collator for names in `locale` (the root collation when ICU does not
// know it); the caller closes it with ucol_close. Nil only when ICU fails.
UCollator* openNameCollator(const std::string& locale);
// This thread's collator for the device's language now.
UCollator* nameCollator();

// True when a comes before b.
bool nameLess(const std::string& a, const std::string& b);

// Sorts names in place.
void sortNames(std::vector<std::string>& names);

}  // namespace finder

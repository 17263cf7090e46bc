#pragma once
// What follows a verb, read one way for every verb: words joined into a
// title, numbers, a point of the window, a row with its section, a list of
// item numbers. Each reader says what was wrong in words a script's author
// can act on.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "objc/geometry.h"
#include "automation/script.h"

namespace automation {

using VerbArgs = std::vector<Token>;

// The words from `from` up to `to`, joined by single spaces.
std::string joined(const VerbArgs& args, std::size_t from = 0, std::size_t to = std::string::npos);

// A whole text read as a number; none if anything follows it.
std::optional<double> number(const std::string& text);

// A whole text read as a whole number from low to high; none otherwise.
std::optional<long> wholeNumber(const std::string& text, long low, long high);

// Fails with "missing WHAT" when nothing follows the verb.
foundation::Result<void> need(const VerbArgs& args, const char* what);

// Two numbers, the point's x and y in the window.
foundation::Result<objc::CGPoint> point(const VerbArgs& args, const std::string& verb);

struct RowArgs {
    std::string text, section;
};
// A row: `TEXT`, or `TEXT in SECTION` (an unquoted "in" before the last word).
foundation::Result<RowArgs> rowArgs(const VerbArgs& args);

// "3,1,2", "3, 1, 2" and "3 1 2" all name items 3, 1 and 2.
foundation::Result<std::vector<long>> itemNumbers(const VerbArgs& args);

}  // namespace automation

#pragma once
// Saving under a name that is free in a folder: the wanted name, then
// base_1.ext, base_2.ext, ... Each try is one exclusive file operation, so two
// savers working in one folder never overwrite each other.
#include <functional>
#include <string>

#include "objc/runtime.h"

namespace bl {

// Tries one destination path. On success returns a non-empty result; on
// failure returns nil and leaves the error object in the slot.
using SaveAttempt = std::function<objc::Value(const std::string& destination, objc::Ref<objc::Object>* error)>;

SaveAttempt linkAttempt(const std::string& source);
SaveAttempt copyAttempt(const std::string& source);
// Creates the file exclusively and answers the open file handle; the path it
// created goes to `created` when given.
SaveAttempt createAttempt(std::string* created = nullptr);

objc::Value saveUnderUniqueName(const std::string& folder, const std::string& wantedName, bool alertOnFailure,
                                const SaveAttempt& attempt);

// A name that came from a message, reduced to one harmless path component:
// its last component, without NUL bytes; "Untitled" when nothing usable is left.
std::string safeFileName(const std::string& wanted);

}  // namespace bl

#pragma once
// Words the cloud browser borrows from system bundles by key, so that they
// follow the device's language. A missing translation shows the key.
#include <string>

namespace bl {

enum class WordSource { UIKit, StoreUI, AccountSettings };

std::string localizedWord(WordSource source, const char* key);

}  // namespace bl

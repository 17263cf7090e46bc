#pragma once
// Addresses as a browser reads them in a page: a reference (href, action)
// resolved against the page's address.
#include <string>
#include <string_view>

namespace webkit {

// The absolute address that `reference` names when read in a page at
// `base`. Surrounding blanks and tabs or line breaks inside the reference
// are dropped, as browsers do; an empty reference names the base without
// its fragment.
std::string resolveURL(std::string_view base, std::string_view reference);

// The address without its "#fragment".
std::string withoutFragment(std::string_view url);

// The scheme in lower case ("http"), or empty when the text has none.
std::string schemeOf(std::string_view url);

}  // namespace webkit

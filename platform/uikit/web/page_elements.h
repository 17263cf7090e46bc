#pragma once
// What the page layout reads from elements: their numbers, the pictures
// written into their addresses, the words their controls show.
#include <optional>
#include <string>
#include <string_view>

#include "webkit/dom_element.h"

namespace uikit::pageelements {

// A positive number attribute ("120"), at most 10000; none otherwise.
std::optional<double> numberAttribute(const webkit::DOMElement& e, const char* name);
// The bytes of a `data:` address, or nothing for any other address.
std::optional<std::string> dataURLBytes(std::string_view src);
// An input's type, lower case ("text" when it has none).
std::string inputType(const webkit::DOMElement& e);
// The words on a button or a submit, reset or button input.
std::string buttonLabel(const webkit::DOMElement& e);
// The text of the option a menu shows.
std::string selectedOption(const webkit::DOMElement& select);
// The link the element is in (or is), if any.
const webkit::DOMElement* enclosingLink(const webkit::DOMElement* e);

}  // namespace uikit::pageelements

#pragma once
// Our DOM back to HTML text, in the manner of innerHTML and outerHTML.
#include <string>
#include <string_view>

namespace webkit {

class DOMNode;

// The markup of the node's children.
std::string serializeChildren(const DOMNode& node);
// The markup of the node itself with its children.
std::string serializeNode(const DOMNode& node);

std::string escapeText(std::string_view text);
std::string escapeAttribute(std::string_view value);

}  // namespace webkit

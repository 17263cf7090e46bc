#pragma once
// What keeps a touch from its target, in the words of what the user sees
// ("the hint balloon", "the alert \"Delete?\""), and what to do about it.
#include <string>

namespace uikit {
class UIView;
}

namespace automation {

// An alert or action sheet that takes every touch while shown (a sheet in a
// popover does not: the popover covers what it covers): "the alert \"T\":
// tap one of its buttons first", or empty when there is none.
std::string modalCover();

// What covers a target, given `hit`, the view that hit testing found in its
// place: "the hint balloon: tap outside first".
std::string coveredBy(uikit::UIView* hit);

// A translucent view over all of its superview, below something shown on
// it, that takes taps: what a panel dims the screen with, and closes on a
// tap. The popover's and the balloon's are named covers of their own.
bool isDimmedArea(const uikit::UIView* v);

}  // namespace automation

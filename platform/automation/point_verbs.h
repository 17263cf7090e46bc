#pragma once
// Actions at a point of the window, for a pointer that knows where it is
// but not what is there: "longpress at X Y" and "swipe at X Y" (the row
// under the point, swiped as `swipe row` does); and the other way round,
// "where item \"T\"", "where row \"T\"", "where NAME": the point of what a
// script names, "NAME at X Y (W x H)". Registered by what has a pointer
// (the page server), not by every script.
namespace automation {

void registerPointVerbs();

}  // namespace automation

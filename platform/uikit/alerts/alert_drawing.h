#pragma once
// How an alert or an action sheet looks on the phone: where its box, texts
// and buttons lie on the screen, and drawing them over a dimmed screen.
// Hit testing and drawing share one layout, so a tap lands on the button
// the picture shows there.
#include <string>
#include <vector>

#include "objc/geometry.h"
#include "uikit/graphics/cg_context.h"

namespace uikit {

using objc::CGPoint;
using objc::CGRect;

struct AlertContent {
    std::string title, message;
    std::vector<std::string> buttons;
    long cancelIndex = -1, destructiveIndex = -1;
};

struct AlertLayout {
    CGRect box, title, message;
    std::vector<CGRect> buttons;  // by button index
};

// An alert centred on the screen: title and message wrapped to the box,
// two buttons side by side, any other number stacked.
AlertLayout layoutAlert(const AlertContent& content, CGRect screen);
// A sheet at the bottom of the screen, full width, its buttons stacked.
AlertLayout layoutActionSheet(const AlertContent& content, CGRect screen);

// The index of the button under the point, or -1.
long alertButtonAt(const AlertLayout& layout, CGPoint p);

// Dims the whole screen and draws the box on it.
void drawAlert(CGContextRef c, const AlertContent& content, const AlertLayout& layout, CGRect screen);
void drawActionSheet(CGContextRef c, const AlertContent& content, const AlertLayout& layout, CGRect screen);

}  // namespace uikit

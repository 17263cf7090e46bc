#include "automation/cover.h"

#include "objc/runtime.h"
#include "uikit/alerts/ui_alerts.h"
#include "uikit/controls/ui_control.h"
#include "uikit/gestures/ui_gesture_recognizer.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/popover/ui_popover_controller.h"
#include "uikit/views/ui_view.h"

namespace automation {

using namespace uikit;

namespace {

constexpr const char* kTapOutside = "tap outside first";
constexpr const char* kTapItsButton = "tap one of its buttons first";

struct Cover {
    const char* className;  // of the view, or of the controller that owns it
    const char* seen;       // what the user sees
    const char* remedy;
};

// The layers above register these classes; they are named here as the user
// sees them, never included.
constexpr Cover kCovers[] = {
    {"HintBalloonView", "the hint balloon", kTapOutside},
    {"_UIActionSheetController", "the action sheet", kTapItsButton},
    {"UIPopoverView", "the popover", kTapOutside},
    {"UIDimmingView", "the dimming view of a popover", kTapOutside},
    {"UIAlertView", "the alert", kTapItsButton},
};

const Cover* coverOf(const UIView* v) {
    for (const auto& c : kCovers) {
        if (objc::className(v) == c.className) return &c;
        if (const UIViewController* vc = v->viewController(); vc && objc::className(vc) == c.className) return &c;
    }
    return nullptr;
}

std::string say(const std::string& seen, const char* remedy) { return seen + ": " + remedy; }

// A full-size button without title or image: the mask that something shown
// above it puts behind itself to catch taps beside it.
bool isMask(const UIView* v) {
    auto* b = dynamic_cast<const UIButton*>(v);
    return b && b->superview() && b->currentTitle().empty() && !b->currentImage() &&
           b->frame() == b->superview()->bounds();
}

}  // namespace

std::string modalCover() {
    auto alerts = UIAlertView::shownAlerts();
    if (!alerts.empty()) return say("the alert \"" + alerts.back()->title() + "\"", kTapItsButton);
    for (auto& s : UIActionSheet::shownSheets())
        if (!s->popoverController() || !s->popoverController()->isPopoverVisible())
            return say("the action sheet \"" + s->title() + "\"", kTapItsButton);
    return {};
}

std::string coveredBy(UIView* hit) {
    if (!hit) return "nothing: no view takes a touch at its centre";
    for (UIView* v = hit; v; v = v->superview())
        if (const Cover* c = coverOf(v)) return say(c->seen, c->remedy);
    if (isMask(hit)) {
        // Named by what it keeps on screen: the first known view above it.
        auto siblings = hit->superview()->subviews();
        bool above = false;
        for (auto& s : siblings) {
            if (s.get() == hit) above = true;
            else if (above)
                if (const Cover* c = coverOf(s.get())) return say(c->seen, c->remedy);
        }
        return say("a transparent mask", kTapOutside);
    }
    return say(hit->treeLabel(), "move it away or close it first");
}

bool isDimmedArea(const UIView* v) {
    const UIView* parent = v ? v->superview() : nullptr;
    if (!parent || coverOf(v) || dynamic_cast<const UIControl*>(v) || !(v->frame() == parent->bounds())) return false;
    auto color = v->backgroundColor();
    if (!color || color->alpha() <= 0.01 || color->alpha() >= 1) return false;
    bool takesTaps = false;
    for (auto& g : v->gestureRecognizers()) takesTaps |= g->isEnabled() && g->isTap();
    if (!takesTaps) return false;
    // Something shown above it, which it dims the rest of the screen for.
    bool above = false;
    for (auto& s : parent->subviews()) {
        if (s.get() == v) above = true;
        else if (above && !s->isHidden() && s->alpha() > 0.01) return true;
    }
    return false;
}

}  // namespace automation

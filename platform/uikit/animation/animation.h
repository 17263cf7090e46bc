#pragma once
// View animations. The model jumps to the final values at once, as on the
// device; the completion runs on the main run loop after the duration, with
// `finished` NO when a later animation of the same property of the same view
// took over first.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

using AnimationCompletion = std::function<void(bool finished)>;

void animate(double duration, const std::function<void()>& changes, AnimationCompletion completion = {});
void animate(double duration, double delay, const std::function<void()>& changes, AnimationCompletion completion);

namespace animation {
enum class Property { Geometry, Alpha, Transform, BackgroundColor };
// Views call this from their setters; inside an animation block it ties
// the property to the block's animation.
void noteChange(const void* view, Property p);
bool inAnimationBlock();
// Animations whose completion has not run yet.
int pending();
// A transition in flight (a presentation or dismissal, a push or pop, a
// popover coming or going) holds a token until it ends, so that acting as
// the user can wait for the screen to settle. Main thread only.
using TransitionToken = std::shared_ptr<void>;
TransitionToken beginTransition(std::string what);
// What is still moving, one phrase each ("2 animations", "a popover closing").
std::vector<std::string> inFlight();
// How many animations and transitions are in flight, 0 when nothing moves:
// a count, cheap enough to ask on every turn of a loop.
int anyInFlight();
void setAnimationsEnabled(bool enabled);
bool areAnimationsEnabled();
}  // namespace animation

}  // namespace uikit

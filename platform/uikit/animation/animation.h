#pragma once
// View animations. The model jumps to the final values at once, as on the
// device; the completion runs on the main run loop after the duration, with
// `finished` NO when a later animation of the same property of the same view
// took over first.
#include <functional>

namespace uikit {

using AnimationCompletion = std::function<void(bool finished)>;

void animate(double duration, const std::function<void()>& changes, AnimationCompletion completion = {});
void animate(double duration, double delay, const std::function<void()>& changes,
             AnimationCompletion completion);

namespace animation {
enum class Property { Geometry, Alpha, Transform, BackgroundColor };
// Views call this from their setters; inside an animation block it ties
// the property to the block's animation.
void noteChange(const void* view, Property p);
bool inAnimationBlock();
// Animations whose completion has not run yet.
int pending();
void setAnimationsEnabled(bool enabled);
bool areAnimationsEnabled();
}  // namespace animation

}  // namespace uikit

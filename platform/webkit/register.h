#pragma once
namespace webkit {
// Registers every class of this layer with the runtime.
void registerClasses();
}  // namespace webkit

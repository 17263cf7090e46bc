#pragma once
namespace foundation {
// Registers every class of this layer with the runtime.
void registerClasses();
}  // namespace foundation

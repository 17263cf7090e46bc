#pragma once
namespace finder {
// Registers every class of this layer with the runtime.
void registerClasses();
}  // namespace finder

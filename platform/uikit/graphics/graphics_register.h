#pragma once
namespace uikit {
// Registers UIColor, UIFont, UIImage and the transform box with the runtime.
void registerGraphicsClasses();
}  // namespace uikit

#pragma once
// The method-hooking function.
#include "objc/runtime.h"

// From then on `cls` answers `sel` with `replacement`; `*result` receives the
// implementation the class answered with before. With no class, or a selector
// that the class does not answer, nothing changes and `*result` is left alone.
void MSHookMessageEx(objc::Class* cls, objc::SEL sel, objc::IMP replacement, objc::IMP* result);

#pragma once
// Internal entry points used by the hooking function.
#include "objc/runtime.h"

namespace objc {
void journalReplacement(Class* cls, SEL sel);
// Under the runtime's lock, `*previous` (when given) receives the old
// implementation before `imp` is published.
void replaceMethodLocked(Class* cls, SEL sel, IMP imp, IMP* previous);
}  // namespace objc

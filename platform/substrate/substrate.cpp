#include "substrate/substrate.h"

#include "objc/hooking.h"

void MSHookMessageEx(objc::Class* cls, objc::SEL sel, objc::IMP replacement, objc::IMP* result) {
    if (!cls || !sel || !replacement) return;
    if (!objc::class_respondsToSelector(cls, sel)) return;
    // The original goes into `*result` before the replacement can be found:
    // a send on another thread may run the replacement at once, and it calls
    // through that slot.
    objc::replaceMethodLocked(cls, sel, std::move(replacement), result);
    objc::journalReplacement(cls, sel);
}

#include "substrate/substrate.h"

#include "objc/hooking.h"

void MSHookMessageEx(objc::Class* cls, objc::SEL sel, objc::IMP replacement, objc::IMP* result) {
    if (!cls || !sel || !replacement) return;
    if (!objc::class_respondsToSelector(cls, sel)) return;
    objc::IMP previous;
    objc::replaceMethodLocked(cls, sel, std::move(replacement), &previous);
    if (result) *result = std::move(previous);
    objc::journalReplacement(cls, sel);
}

#include "common/saved_implementations.h"

#include <array>

namespace bl {

namespace {
// One slot per row; only replaced rows fill theirs.
std::array<objc::IMP, kHookRowCount + 1>& slots() {
    static std::array<objc::IMP, kHookRowCount + 1> s;
    return s;
}
}  // namespace

const objc::IMP& savedImplementation(int row) {
    static const objc::IMP none;
    return isHookRow(row) ? slots()[row] : none;
}

objc::Value callSaved(int row, objc::Object* self, objc::SEL cmd, objc::Args args) {
    return objc::callIMP(savedImplementation(row), self, cmd, args);
}

objc::IMP* savedImplementationSlot(int row) { return isHookRow(row) ? &slots()[row] : nullptr; }

}  // namespace bl

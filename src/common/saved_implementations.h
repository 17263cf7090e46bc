#pragma once
// The implementations that replaced rows of the hook table had before, one
// slot per row, so that a replacement can call through to what it replaced.
#include "common/hook_rows.h"
#include "objc/runtime.h"

namespace bl {

// The implementation a replaced row had before it was replaced; empty when
// the row was not installed (or is an added method). The reference stays
// valid for the life of the process: a replacement may keep its address.
const objc::IMP& savedImplementation(int row);
// Calls a replaced row's previous implementation with the same receiver and
// selector.
objc::Value callSaved(int row, objc::Object* self, objc::SEL cmd, objc::Args args);
// The slot the hooking function fills when it replaces `row`; null for a
// number that is not a row.
objc::IMP* savedImplementationSlot(int row);

}  // namespace bl

#pragma once
// Registers every class of the device stand-in with the runtime, in
// dependency order. Idempotent; the host's main and test programs call it
// before anything else.
namespace platform {
void initialize();
}

#pragma once
// Some work belongs to the main thread alone: running the main loop and
// changing its clock here, the view hierarchy in the toolkit. Debug builds
// check it, so a background call fails loudly at the call instead of racing
// quietly.
namespace foundation {

#ifdef NDEBUG
inline void assertMainThread(const char*) {}
#else
// Ends the process with "OPERATION called off the main thread" when the
// calling thread is not the main run loop's.
void assertMainThread(const char* operation);
#endif

}  // namespace foundation

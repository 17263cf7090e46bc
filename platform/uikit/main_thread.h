#pragma once
// The toolkit is not thread-safe: view hierarchy changes, presenting,
// layout and drawing belong to the main thread. Debug builds check it, so a
// background call fails loudly at the call instead of racing quietly.
namespace uikit {

#ifdef NDEBUG
inline void assertMainThread(const char*) {}
#else
// Ends the process with "OPERATION called off the main thread" when the
// calling thread is not the main run loop's.
void assertMainThread(const char* operation);
#endif

}  // namespace uikit

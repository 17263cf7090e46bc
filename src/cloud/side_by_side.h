#pragma once
// Two pieces of work on two threads, for large listings.
#include <exception>
#include <system_error>
#include <thread>

namespace bl {

// Runs `beside` on a second thread while `here` runs on this one, and
// returns when both are done; what `beside` throws is thrown here after.
// When no thread can be started both run here, one after the other. The
// two must not touch the same data.
template <typename Beside, typename Here>
void sideBySide(Beside&& beside, Here&& here) {
    std::exception_ptr failure;
    auto guarded = [&] {
        try {
            beside();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::thread second;
    try {
        second = std::thread(guarded);
    } catch (const std::system_error&) {
        guarded();
    }
    try {
        here();
    } catch (...) {
        if (second.joinable()) second.join();
        throw;
    }
    if (second.joinable()) second.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace bl

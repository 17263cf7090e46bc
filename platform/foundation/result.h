#pragma once
// The one way a function reports failure: a Result holds either its value or
// a Failure saying what failed, why, and the errno-style code when there is
// one. Errors that reach the user become an NSError; this is for the code
// between.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

namespace foundation {

struct Failure {
    std::string what;      // what failed, e.g. "cannot write /var/mobile/x"
    std::string why = {};  // the cause, may be empty
    int code = 0;          // errno-style; 0 when there is none

    // From an errno value: the system's wording is the why.
    static Failure fromErrno(std::string what, int err) { return {std::move(what), std::strerror(err), err}; }
    // The same cause and code under a name the caller knows.
    Failure withWhat(std::string newWhat) const { return {std::move(newWhat), why, code}; }
    // One line for a log or a message: "what: why".
    std::string message() const { return why.empty() ? what : what + ": " + why; }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only on success.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }
    // What FOUNDATION_TRY yields: the value, moved out.
    T releaseValue() { return std::move(std::get<0>(v_)); }

    // Only on failure.
    const Failure& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Failure> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Failure& error() const { return failure_; }
    void releaseValue() {}

private:
    bool failed_ = false;
    Failure failure_;
};

// The message of a failed result, empty on success: for callers that still
// speak in error texts (commands that print them).
template <class T>
std::string errorText(const Result<T>& r) {
    return r ? std::string() : r.error().message();
}

// Reports a broken VERIFY and stops the process.
[[noreturn]] inline void verifyFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "VERIFY(%s) failed at %s:%d\n", condition, file, line);
    std::abort();
}

}  // namespace foundation

// The value of `expr`, a Result; on failure, returns that failure from the
// enclosing function, which returns any Result. A GNU statement expression,
// so that it can stand inside an expression: `auto v = FOUNDATION_TRY(f());`.
// `__extension__` keeps -Wpedantic quiet about it. A named result is
// copied, and stays as it was.
#define FOUNDATION_TRY(expr)                                               \
    __extension__({                                                        \
        auto tryResult_ = (expr);                                          \
        if (!tryResult_) return ::foundation::Failure(tryResult_.error()); \
        tryResult_.releaseValue();                                         \
    })

// An invariant whose breach would corrupt data: checked in every build,
// aborting with the condition and where it stands.
#define VERIFY(cond) ((cond) ? static_cast<void>(0) : ::foundation::verifyFailed(#cond, __FILE__, __LINE__))

#pragma once
// Error objects: a domain, a code and details. Every error can show itself
// to the user (showAlert), which always happens on the main thread.
#include <functional>
#include <string>

#include "foundation/collections.h"

namespace foundation {

inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* NSFilePathErrorKey = "NSFilePath";

class NSError : public objc::NSObject {
public:
    NSError() = default;
    NSError(std::string domain, long long code, Ref<NSDictionary> userInfo)
        : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}
    static Ref<NSError> create(std::string domain, long long code, Ref<NSDictionary> userInfo = nullptr) {
        return objc::make<NSError>(std::move(domain), code, std::move(userInfo));
    }

    const std::string& domain() const { return domain_; }
    long long code() const { return code_; }
    // Never nil: an empty dictionary when the error has no details.
    Ref<NSDictionary> userInfo() const;
    // The details' description, else a text made from the domain and code
    // (the system's wording for POSIX codes).
    std::string localizedDescription() const;
    std::string localizedRecoverySuggestion() const;
    // Shows the error in an alert, on the main thread.
    void showAlert();
    std::string description() const override;

private:
    std::string domain_;
    long long code_ = 0;
    Ref<NSDictionary> userInfo_;
};

// A POSIX error about a device path (shown to the user, so never a real path).
Ref<NSError> makePosixError(int code, const std::string& path);

// Stores a new error into an error slot, if the caller passed one.
void setErrorSlot(Ref<objc::Object>* slot, const Ref<NSError>& error);

using AlertPresenter = std::function<void(const std::string& title, const std::string& message)>;
// Installed by the UI toolkit; by default alerts are printed to stderr.
// Passing an empty function restores the default.
void setAlertPresenter(AlertPresenter presenter);

void registerErrorClasses();

}  // namespace foundation

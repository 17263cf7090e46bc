/*
 * Builds the texts of error objects and shows them to the user. An error's description comes from
 * its details if they have one, else from its domain and code. Showing an alert takes the texts on
 * the calling thread and hands them to the installed presenter on the main thread, or prints them
 * to stderr when none is installed. The presenter is shared state behind a mutex, and the error
 * class is registered with the object runtime at the end.
 */
#include "foundation/error.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "objc/class_builder.h"

namespace foundation {

namespace {

std::mutex presenterMutex;
// Created on first use, so it exists however early an alert is shown or a presenter installed.
// Callers hold presenterMutex while they use the reference.
AlertPresenter& presenter() {
    static AlertPresenter p;
    return p;
}

void presentNow(const std::string& title, const std::string& message) {
    // The presenter is copied under the lock and called without it; one that installs another
    // presenter would otherwise deadlock.
    AlertPresenter p;
    {
        std::lock_guard<std::mutex> g(presenterMutex);
        p = presenter();
    }
    if (p) {
        p(title, message);
    } else {
        std::fprintf(stderr, "alert: %s%s%s\n", title.c_str(), message.empty() ? "" : " - ", message.c_str());
    }
}

std::string posixText(int code) {
    // Thread-safe and independent of the locale, unlike strerror.
    if (const char* s = strerrordesc_np(code)) return s;
    return "Unknown error " + std::to_string(code);
}

}  // namespace

Ref<NSDictionary> NSError::userInfo() const { return userInfo_ ? userInfo_ : NSDictionary::create(); }

std::string NSError::localizedDescription() const {
    if (userInfo_) {
        Value d = userInfo_->objectForKey(NSLocalizedDescriptionKey);
        // A description that is empty or not a string is passed over, and a text is made instead.
        if (d.isString() && !d.str().empty()) return d.str();
    }
    // The range keeps the cast to int exact; a code outside it gets the generic text with its
    // number.
    if (domain_ == NSPOSIXErrorDomain && code_ > 0 && code_ < 4096) {
        std::string text = "The operation couldn\u2019t be completed. " + posixText(static_cast<int>(code_));
        return text;
    }
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string NSError::localizedRecoverySuggestion() const {
    if (!userInfo_) return {};
    Value v = userInfo_->objectForKey(NSLocalizedRecoverySuggestionErrorKey);
    return v.isString() ? v.str() : std::string();
}

std::string NSError::description() const {
    return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
}

void NSError::showAlert() {
    std::string title = localizedDescription();
    std::string message = localizedRecoverySuggestion();
    if (RunLoop::main().isMainThread()) {
        presentNow(title, message);
        return;
    }
    // The block may run after the caller has dropped its reference, so it holds one itself.
    Ref<NSError> keep(this);
    dispatchMainAsync([keep, title, message] { presentNow(title, message); });
}

// With ENOENT and "/var/a.txt" the description reads “a.txt”: No such file or directory. The full
// path goes only into the details, and an empty path leaves both out.
Ref<NSError> makePosixError(int code, const std::string& path) {
    auto info = NSDictionary::create();
    std::string text = posixText(code);
    if (!path.empty()) {
        info->setObjectForKey(path, NSFilePathErrorKey);
        text = "\u201C" + lastPathComponent(path) + "\u201D: " + text;
    }
    info->setObjectForKey(text, NSLocalizedDescriptionKey);
    return NSError::create(NSPOSIXErrorDomain, code, info);
}

void setErrorSlot(Ref<objc::Object>* slot, const Ref<NSError>& error) {
    if (slot) *slot = Ref<objc::Object>(error.get());
}

void setAlertPresenter(AlertPresenter p) {
    std::lock_guard<std::mutex> g(presenterMutex);
    presenter() = std::move(p);
}

void registerErrorClasses() {
    using objc::Args;
    using objc::Object;
    using objc::SEL;
    objc::ClassBuilder<NSError>("NSError", "NSObject")
        .classMethod("errorWithDomain:code:userInfo:",
                     [](Object*, SEL, Args a) -> Value {
                         // Missing arguments become an empty domain, code 0 and no details, so a
                         // short call still yields an error object.
                         return NSError::create(a.size() > 0 ? a[0].str() : "", a.size() > 1 ? a[1].toInt() : 0,
                                                a.size() > 2 ? a[2].ref<NSDictionary>() : nullptr);
                     })
        .method<&NSError::domain>("domain")
        .method<&NSError::code>("code")
        .method<&NSError::userInfo>("userInfo")
        .method<&NSError::localizedDescription>("localizedDescription")
        .method<&NSError::localizedRecoverySuggestion>("localizedRecoverySuggestion")
        .method<&NSError::showAlert>("showAlert");
}

}  // namespace foundation

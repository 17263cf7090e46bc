/*
 * Turns command-line words into launch options, checking each value before it is stored. The
 * parser takes an option and its value as a pair and hands the value to the single-value readers,
 * which other callers can use alone. The first bad value ends the parse with a failure.
 */
#include "host/launch_options.h"

#include <cerrno>

namespace host {

namespace {

foundation::Failure refuse(std::string why) { return foundation::Failure{std::move(why), {}, EINVAL}; }

}  // namespace

foundation::Result<bool> parseDeviceKind(const std::string& v) {
    if (v == "phone") return false;
    if (v == "pad") return true;
    return refuse("device must be phone or pad, not '" + v + "'");
}

foundation::Result<bool> parseSystem(const std::string& v) {
    if (v == "with-activity") return true;
    if (v == "without-activity") return false;
    return refuse("system must be with-activity or without-activity, not '" + v + "'");
}

// "en" and "fr_CA" pass; "../x" fails on its first character, so a code cannot lead out of the
// folder it names.
foundation::Result<std::string> parseLanguage(const std::string& v) {
    // A language code names a folder of the bundles: letters, digits, '-' and '_' only.
    bool ok = !v.empty() && v.size() <= 16;
    for (char c : v)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    if (!ok) return refuse("language must be a code such as en or fr, not '" + v + "'");
    return v;
}

// Options are stored as they are read: a repeated one keeps its last value, and after a failure
// `out` still holds those before the bad one.
foundation::Result<void> parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out,
                                            std::vector<std::string>* rest) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--device" && a != "--system" && a != "--lang" && a != "--device-root" && a != "--without-class") {
            if (!rest) return refuse("unknown option '" + a + "'");
            rest->push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return refuse(a + " needs a value");
        // The next word is taken whatever it looks like, so "--device --lang" tries "--lang" as
        // the device kind and is refused.
        const std::string& v = args[++i];
        if (a == "--device") {
            auto pad = parseDeviceKind(v);
            FOUNDATION_TRY(pad);
            out.pad = *pad;
        } else if (a == "--system") {
            auto withActivity = parseSystem(v);
            FOUNDATION_TRY(withActivity);
            out.withActivity = *withActivity;
        } else if (a == "--lang") {
            auto language = parseLanguage(v);
            FOUNDATION_TRY(language);
            out.language = std::move(*language);
        } else if (a == "--without-class") {
            out.withoutClass = v;
        } else if (v.empty()) {
            return refuse("--device-root needs a folder");
        } else {
            out.deviceRoot = v;
        }
    }
    return {};
}

}  // namespace host

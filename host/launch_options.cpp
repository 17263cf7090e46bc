#include "host/launch_options.h"

namespace host {

std::string parseDeviceKind(const std::string& v, bool& pad) {
    if (v == "phone") pad = false;
    else if (v == "pad") pad = true;
    else return "device must be phone or pad, not '" + v + "'";
    return {};
}

std::string parseSystem(const std::string& v, bool& withActivity) {
    if (v == "with-activity") withActivity = true;
    else if (v == "without-activity") withActivity = false;
    else return "system must be with-activity or without-activity, not '" + v + "'";
    return {};
}

std::string parseLanguage(const std::string& v, std::string& language) {
    // A language code names a folder of the bundles: letters, digits, '-' and '_' only.
    bool ok = !v.empty() && v.size() <= 16;
    for (char c : v)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    if (!ok) return "language must be a code such as en or fr, not '" + v + "'";
    language = v;
    return {};
}

std::string parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out,
                               std::vector<std::string>* rest) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) -> std::string {
            if (i + 1 >= args.size()) return a + " needs a value";
            v = args[++i];
            return {};
        };
        std::string v, err;
        if (a == "--device") {
            if (!(err = value(v)).empty() || !(err = parseDeviceKind(v, out.pad)).empty()) return err;
        } else if (a == "--system") {
            if (!(err = value(v)).empty() || !(err = parseSystem(v, out.withActivity)).empty()) return err;
        } else if (a == "--lang") {
            if (!(err = value(v)).empty() || !(err = parseLanguage(v, out.language)).empty()) return err;
        } else if (a == "--device-root") {
            if (!(err = value(out.deviceRoot)).empty()) return err;
            if (out.deviceRoot.empty()) return "--device-root needs a folder";
        } else if (a == "--without-class") {
            if (!(err = value(out.withoutClass)).empty()) return err;
        } else if (rest) {
            rest->push_back(a);
        } else {
            return "unknown option '" + a + "'";
        }
    }
    return {};
}

}  // namespace host

#include "host/launch_options.h"

#include <cerrno>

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

foundation::Result<void> parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out,
                                            std::vector<std::string>* rest) {
    auto refuse = [](std::string why) { return foundation::Failure{std::move(why), {}, EINVAL}; };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a != "--device" && a != "--system" && a != "--lang" && a != "--device-root" && a != "--without-class") {
            if (!rest) return refuse("unknown option '" + a + "'");
            rest->push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return refuse(a + " needs a value");
        const std::string& v = args[++i];
        std::string err;
        if (a == "--device") err = parseDeviceKind(v, out.pad);
        else if (a == "--system") err = parseSystem(v, out.withActivity);
        else if (a == "--lang") err = parseLanguage(v, out.language);
        else if (a == "--without-class") out.withoutClass = v;
        else if (v.empty()) err = "--device-root needs a folder";
        else out.deviceRoot = v;
        if (!err.empty()) return refuse(err);
    }
    return {};
}

}  // namespace host

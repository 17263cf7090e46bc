#pragma once
// How the host starts: device kind, system, language, device root, and a
// test switch that leaves out one of the host's classes.
#include <string>
#include <vector>

#include "foundation/result.h"

namespace host {

struct LaunchOptions {
    bool pad = false;
    bool withActivity = true;
    std::string language = "en";
    std::string deviceRoot;    // empty: the default root
    std::string withoutClass;  // a host class to leave out
};

// Parses "--device phone|pad", "--system with-activity|without-activity",
// "--lang CODE", "--device-root DIR" and "--without-class NAME". Options it
// does not know are left in `rest` when given, an error otherwise.
foundation::Result<void> parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out,
                                            std::vector<std::string>* rest = nullptr);

// Reads single values, for the script verbs that set them one by one:
// whether the device is a pad, whether the system has activity lists, the
// language code.
foundation::Result<bool> parseDeviceKind(const std::string& v);
foundation::Result<bool> parseSystem(const std::string& v);
foundation::Result<std::string> parseLanguage(const std::string& v);

}  // namespace host

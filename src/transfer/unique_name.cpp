#include "transfer/unique_name.h"

#include <cerrno>

#include "foundation/path_utils.h"
#include "objc/format.h"

namespace bl {

namespace {

bool isNameTaken(const objc::Ref<objc::Object>& error) {
    if (!error) return false;
    return objc::send(error, "domain").str() == "NSPOSIXErrorDomain" && objc::send(error, "code").toInt() == EEXIST;
}

SaveAttempt transferAttempt(const char* selector, std::string source) {
    return [selector, source = std::move(source)](const std::string& destination, objc::Ref<objc::Object>* error) {
        objc::Value done = objc::sendClass("LFClient", selector, source, destination, error);
        return done.toBool() ? objc::Value(destination) : objc::Value();
    };
}

}  // namespace

SaveAttempt linkAttempt(const std::string& source) { return transferAttempt("linkItemAtPath:toPath:error:", source); }
SaveAttempt copyAttempt(const std::string& source) { return transferAttempt("copyItemAtPath:toPath:error:", source); }

SaveAttempt createAttempt(std::string* created) {
    return [created](const std::string& destination, objc::Ref<objc::Object>* error) {
        objc::Value handle = objc::sendClass("LFClient", "openFileAtPath:mode:error:", destination, "wxb", error);
        if (created && !handle.isNil()) *created = destination;
        return handle;
    };
}

std::string safeFileName(const std::string& wanted) {
    std::string name;
    for (char c : wanted)
        if (c != '\0') name += c;
    while (!name.empty() && name.back() == '/') name.pop_back();
    auto slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "Untitled";
    return name;
}

objc::Value saveUnderUniqueName(const std::string& folder, const std::string& wantedName, bool alertOnFailure,
                                const SaveAttempt& attempt) {
    objc::Ref<objc::Object> error;
    objc::Value result = attempt(foundation::appendingPathComponent(folder, wantedName), &error);
    if (!result.isNil()) return result;
    std::string base = wantedName;
    std::string extension;
    unsigned long number = 0;
    bool first = true;
    while (isNameTaken(error)) {
        if (first) {
            extension = foundation::pathExtension(wantedName);
            if (!extension.empty()) base = foundation::deletingPathExtension(wantedName);
            first = false;
        }
        ++number;
        std::string name = base + objc::format("_%lu", number);
        if (!extension.empty()) name += "." + extension;
        error.reset();
        result = attempt(foundation::appendingPathComponent(folder, name), &error);
        if (!result.isNil()) return result;
    }
    if (alertOnFailure && error) objc::send(error, "showAlert");
    return objc::Value();
}

}  // namespace bl

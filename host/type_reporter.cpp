#include "host/type_reporter.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "objc/class_builder.h"

namespace host {

namespace {

constexpr std::pair<const char*, const char*> kTypes[] = {
    {"txt", "public.plain-text"}, {"text", "public.plain-text"},
    {"html", "public.html"},      {"htm", "public.html"},
    {"jpg", "public.jpeg"},       {"jpeg", "public.jpeg"},
    {"png", "public.png"},        {"gif", "com.compuserve.gif"},
    {"pdf", "com.adobe.pdf"},     {"mov", "com.apple.quicktime-movie"},
    {"mp4", "public.mpeg-4"},     {"zip", "public.zip-archive"},
    {"rtf", "public.rtf"},        {"csv", "public.comma-separated-values-text"},
};

}  // namespace

objc::Ref<MFTypeReporter> MFTypeReporter::reporterForFileName(const std::string& fileName) {
    return objc::make<MFTypeReporter>(fileName);
}

objc::Value MFTypeReporter::typeIdentifier() const {
    if (fileName_.empty()) return {};
    auto dot = fileName_.rfind('.');
    // Only the part after the last dot counts: "Photo.JPG" gives "jpg" and public.jpeg, "a.tar.gz"
    // gives "gz" and public.data. A name without a dot gives an empty extension and also ends at
    // public.data.
    std::string ext = dot == std::string::npos ? "" : fileName_.substr(dot + 1);
    // Taking unsigned char keeps bytes above 127 within the range tolower accepts.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : kTypes)
        if (ext == e) return objc::Value(type);
    return objc::Value("public.data");
}

void registerTypeReporterClass() {
    objc::ClassBuilder<MFTypeReporter>("MFTypeReporter", "NSObject")
        .classMethod<&MFTypeReporter::reporterForFileName>("reporterForFileName:")
        .method<&MFTypeReporter::typeIdentifier>("typeIdentifier");
}

objc::Value typeIdentifierForFileName(const std::string& fileName) {
    objc::Value reporter = objc::sendClass("MFTypeReporter", "reporterForFileName:", fileName);
    return objc::send(reporter, "typeIdentifier");
}

}  // namespace host

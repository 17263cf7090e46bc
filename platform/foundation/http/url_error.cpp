#include "foundation/http/url_error.h"

#include "objc/class_builder.h"
#include "objc/format.h"

namespace foundation {

#ifndef BRIMLET_HTTP_HAS_FOUNDATION_ERROR
std::string NSError::description() const {
    return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + description_ + "\"";
}

objc::Ref<NSError> makeURLError(long code, const std::string& description) {
    return objc::make<NSError>(NSURLErrorDomain, code, description);
}
long errorCode(const NSError* e) { return e ? e->code() : 0; }
std::string errorDomain(const NSError* e) { return e ? e->domain() : std::string(); }
std::string errorDescription(const NSError* e) { return e ? e->localizedDescription() : std::string(); }

void registerInterimErrorClass() {
    objc::ClassBuilder<NSError>("NSError", "NSObject")
        .method<&NSError::domain>("domain")
        .method<&NSError::code>("code")
        .method<&NSError::localizedDescription>("localizedDescription");
}
#else
void registerInterimErrorClass() {}
#endif

}  // namespace foundation

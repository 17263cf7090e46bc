/*
 * Builds the NSError values of the URL error domain, with the description stored in the info
 * dictionary under NSLocalizedDescriptionKey.
 */
#include "foundation/http/url_error.h"

namespace foundation {

Ref<NSError> makeURLError(long code, const std::string& description) {
    auto info = NSDictionary::create();
    info->setObjectForKey(Value(description), NSLocalizedDescriptionKey);
    return NSError::create(NSURLErrorDomain, code, info);
}

long errorCode(const NSError* e) { return e ? static_cast<long>(e->code()) : 0; }

}  // namespace foundation

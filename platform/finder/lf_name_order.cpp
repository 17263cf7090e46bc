#include "finder/lf_name_order.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

#include "foundation/bundle.h"

namespace finder {

namespace {

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// A collator per thread (they are not safe to share), remade when the
// user's language changes.
UCollator* collator() {
    thread_local std::unique_ptr<UCollator, CollatorClose> c;
    thread_local std::string language;
    std::string now = foundation::preferredLanguage();
    if (c && now == language) return c.get();
    language = now;
    std::string locale = now.empty() ? "en" : now;
    for (auto& ch : locale)
        if (ch == '-') ch = '_';
    UErrorCode status = U_ZERO_ERROR;
    UCollator* made = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        made = ucol_open("", &status);
        if (U_FAILURE(status)) made = nullptr;
    }
    if (made) {
        status = U_ZERO_ERROR;
        ucol_setStrength(made, UCOL_SECONDARY);
        ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    }
    c.reset(made);
    return made;
}

}  // namespace

bool nameLess(const std::string& a, const std::string& b) {
    if (UCollator* c = collator()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS;
    }
    return a < b;
}

void sortNames(std::vector<std::string>& names) { std::sort(names.begin(), names.end(), nameLess); }

}  // namespace finder

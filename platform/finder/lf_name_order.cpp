/*
 * Sorts file names by the rules of the device's preferred language through an ICU collator.
 * sortNames compares with nameLess, which asks for this thread's collator at each comparison, so a
 * change of language opens a new one. Without a usable collator names are ordered by their bytes.
 */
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

}  // namespace

std::string nameOrderLocale() {
    std::string locale = foundation::preferredLanguage();
    if (locale.empty()) return "en";
    // ICU locale names use underscores: "zh-Hans" becomes "zh_Hans".
    std::replace(locale.begin(), locale.end(), '-', '_');
    return locale;
}

UCollator* openNameCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* made = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        made = ucol_open("", &status);  // the root collation still orders every script
        if (U_FAILURE(status)) return nullptr;
    }
    status = U_ZERO_ERROR;
    // Secondary strength tells accents apart but not case.
    ucol_setStrength(made, UCOL_SECONDARY);
    // Compares runs of digits by value, so "file2" comes before "file10".
    ucol_setAttribute(made, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return made;
}

// One per thread (collators are not safe to share), remade when the device's
// language changes.
UCollator* nameCollator() {
    thread_local std::unique_ptr<UCollator, CollatorClose> c;
    thread_local std::string locale;
    std::string now = nameOrderLocale();
    if (c && now == locale) return c.get();
    locale = now;
    c.reset(openNameCollator(now));
    return c.get();
}

bool nameLess(const std::string& a, const std::string& b) {
    if (UCollator* c = nameCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS;
    }
    // Names the collator calls equal, such as "a" and "A", are ordered by bytes, "A" first, so
    // their order does not depend on how they came in.
    return a < b;
}

void sortNames(std::vector<std::string>& names) { std::sort(names.begin(), names.end(), nameLess); }

}  // namespace finder

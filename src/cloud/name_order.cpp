#include "cloud/name_order.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace bl {

namespace {

struct CollatorDeleter {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorDeleter>;

std::mutex gLocaleMutex;
std::string gLocale;                   // guarded by gLocaleMutex
std::atomic<unsigned> gGeneration{1};  // bumped when the locale changes

CollatorPtr openCollator() {
    std::string locale;
    {
        std::lock_guard lock(gLocaleMutex);
        locale = gLocale;
    }
    if (locale.empty()) {
        locale = uloc_getDefault();
        // The C locale's collation is byte order, not a file manager's.
        if (locale.find("POSIX") != std::string::npos || locale == "c") locale = "en";
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        c = ucol_open("", &status);  // the root collation still orders every script
        if (U_FAILURE(status)) return nullptr;
    }
    status = U_ZERO_ERROR;
    ucol_setStrength(c, UCOL_SECONDARY);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    return CollatorPtr(c);
}

// One collator per thread: a collator's sort-key calls keep internal state.
UCollator* collator() {
    thread_local CollatorPtr c;
    thread_local unsigned generation = 0;
    unsigned now = gGeneration.load(std::memory_order_acquire);
    if (!c || generation != now) {
        c = openCollator();
        generation = now;
    }
    return c.get();
}

void toUTF16(std::string_view s, std::vector<UChar>& out) {
    out.resize(s.size() + 1);
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) len = 0;
    out.resize(static_cast<std::size_t>(len));
}

// Appends the sort key of s (without its final NUL) to keys.
void appendSortKey(UCollator* c, std::string_view s, std::vector<UChar>& buf, std::string& keys) {
    toUTF16(s, buf);
    std::size_t at = keys.size();
    std::size_t room = buf.size() * 4 + 32;
    while (true) {
        keys.resize(at + room);
        int32_t n = ucol_getSortKey(c, buf.data(), static_cast<int32_t>(buf.size()),
                                    reinterpret_cast<uint8_t*>(keys.data() + at), static_cast<int32_t>(room));
        if (n <= 0) {
            keys.resize(at);
            return;
        }
        if (static_cast<std::size_t>(n) <= room) {
            keys.resize(at + static_cast<std::size_t>(n) - 1);
            return;
        }
        room = static_cast<std::size_t>(n);
    }
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

void setSortLocale(std::string_view locale) {
    {
        std::lock_guard lock(gLocaleMutex);
        gLocale = std::string(locale);
    }
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    if (UCollator* c = collator()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
    return sign(a.compare(b));
}

std::vector<std::uint32_t> orderNames(const std::vector<std::string_view>& names) {
    const std::size_t n = names.size();
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    if (n < 2) return order;

    UCollator* c = collator();
    std::string keys;
    keys.reserve(n * 48);
    std::vector<std::size_t> start(n + 1);
    std::vector<UChar> buf;
    for (std::size_t i = 0; i < n; ++i) {
        start[i] = keys.size();
        if (c) appendSortKey(c, names[i], buf, keys);
    }
    start[n] = keys.size();
    auto key = [&](std::uint32_t i) {
        return std::string_view(keys.data() + start[i], start[i + 1] - start[i]);
    };
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        int r = key(a).compare(key(b));
        if (r != 0) return r < 0;
        r = names[a].compare(names[b]);
        if (r != 0) return r < 0;
        return a < b;
    });
    return order;
}

}  // namespace bl

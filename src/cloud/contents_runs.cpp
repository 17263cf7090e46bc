#include "cloud/contents_runs.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "cloud/byte_words.h"

namespace bl {

namespace {

// Deeper than any listing: past it the reply is left to the parser's own
// depth limit, which a run alone would not reach.
constexpr std::size_t kDeepest = 512;

class Scanner {
public:
    explicit Scanner(std::string_view s) : p_(s.data()), n_(s.size()) {}

    std::size_t space(std::size_t i) const {
        while (i < n_ && (p_[i] == ' ' || p_[i] == '\n' || p_[i] == '\r' || p_[i] == '\t')) ++i;
        return i;
    }
    bool at(std::size_t i, char c) const { return i < n_ && p_[i] == c; }

    // Past the closing quote of the string opening at i; 0 when unclosed.
    // Eight bytes at a time: strings in a listing are short, too short for
    // a call per string to pay.
    std::size_t string(std::size_t i) const {
        std::size_t e = i + 1;
        for (;;) {
            while (e + 8 <= n_) {
                std::uint64_t w;
                std::memcpy(&w, p_ + e, 8);
                const std::uint64_t found = zeroBytes(w ^ (kEveryByte * '"')) | zeroBytes(w ^ (kEveryByte * '\\'));
                if (found) {
                    e += static_cast<std::size_t>(std::countr_zero(found)) / 8;
                    break;
                }
                e += 8;
            }
            while (e < n_ && p_[e] != '"' && p_[e] != '\\') ++e;
            if (e >= n_) return 0;
            if (p_[e] == '"') return e + 1;
            e += 2;  // an escape: the byte after the backslash is never the end
        }
    }

    // Past the value starting at i; 0 when none ends there.
    std::size_t value(std::size_t i) const {
        if (i >= n_) return 0;
        const char c = p_[i];
        if (c == '"') return string(i);
        if (c != '{' && c != '[') {
            std::size_t e = i;
            while (e < n_ && !delimits(p_[e])) ++e;
            return e > i ? e : 0;
        }
        std::size_t depth = 0;
        for (std::size_t e = i; e < n_;) {
            switch (p_[e]) {
                case '"':
                    if (!(e = string(e))) return 0;
                    continue;
                case '{':
                case '[':
                    if (++depth > kDeepest) return 0;
                    break;
                case '}':
                case ']':
                    if (--depth == 0) return e + 1;
                    break;
                default:
                    break;
            }
            ++e;
        }
        return 0;
    }

    std::string_view text(std::size_t from, std::size_t to) const { return {p_ + from, to - from}; }

private:
    static bool delimits(char c) {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '"' ||
               c == '{' || c == '[';
    }
    const char* p_;
    std::size_t n_;
};

// The elements of the array opening at `open`, into `runs`; false when it
// is not one.
bool readArray(const Scanner& s, std::size_t open, std::size_t runBytes, ContentsRuns& runs) {
    runs.open = open;
    std::size_t i = s.space(open + 1), runStart = open + 1;
    if (s.at(i, ']')) {
        runs.close = i;
        return true;
    }
    for (;;) {
        if (!(i = s.value(i))) return false;
        ++runs.elements;
        i = s.space(i);
        if (s.at(i, ']')) {
            runs.close = i;
            return true;
        }
        if (!s.at(i, ',')) return false;
        if (i - runStart >= runBytes) {
            runs.cuts.push_back(i);
            runStart = i + 1;
        }
        i = s.space(i + 1);
    }
}

}  // namespace

std::optional<ContentsRuns> contentsRuns(std::string_view body, std::string_view key, std::size_t runBytes) {
    const Scanner s(body);
    std::size_t i = s.space(0);
    if (!s.at(i, '{')) return std::nullopt;
    ContentsRuns runs;
    bool found = false;
    i = s.space(i + 1);
    if (s.at(i, '}')) return std::nullopt;
    for (;;) {
        if (!s.at(i, '"')) return std::nullopt;
        const std::size_t keyEnd = s.string(i);
        if (!keyEnd) return std::nullopt;
        const std::string_view k = s.text(i + 1, keyEnd - 1);
        if (k.find('\\') != std::string_view::npos) return std::nullopt;
        i = s.space(keyEnd);
        if (!s.at(i, ':')) return std::nullopt;
        i = s.space(i + 1);
        if (k == key) {
            if (found || !s.at(i, '[') || !readArray(s, i, runBytes, runs)) return std::nullopt;
            found = true;
            i = runs.close + 1;
        } else if (!(i = s.value(i))) {
            return std::nullopt;
        }
        i = s.space(i);
        if (s.at(i, '}')) break;
        if (!s.at(i, ',')) return std::nullopt;
        i = s.space(i + 1);
    }
    if (!found) return std::nullopt;
    return runs;
}

}  // namespace bl

#pragma once
// Reading the modification times that listing replies carry.
#include <optional>
#include <string_view>

namespace bl {

// Reads `text` with a strptime-style `format` and gives seconds since
// 1970-01-01 00:00 UTC, or nothing when the text does not match.
// A time zone written in the text ("Z", "+0000", "-08:00"), by %z or right
// after the part that the format reads, is applied; a text without one is
// read as local time. Fractions of seconds and anything else after the
// format's end are ignored.
std::optional<double> parseDateText(std::string_view text, const char* format);

// The same for many texts of one format: the format is looked at once.
class DateTextReader {
public:
    explicit DateTextReader(const char* format);
    std::optional<double> read(std::string_view text) const;

private:
    // Any format, conversion by conversion; kept out of line so that the
    // fixed-place paths stay small.
    [[gnu::noinline]] std::optional<double> readGeneral(std::string_view text) const;

    // Formats read at fixed places before the general reading.
    enum class Shape : unsigned char { General, ISO, Mail };
    const char* format_;
    Shape shape_;
};

}  // namespace bl

#pragma once
// Writing JSON text from the tools' outputs.
#include <string>
#include <string_view>

namespace brimlet {

// A JSON string literal of `s`, quotes included.
std::string jsonString(std::string_view s);
// Appends the same to `out`.
void appendJsonString(std::string& out, std::string_view s);
// A time as "YYYY-MM-DDTHH:MM:SSZ" (UTC) from seconds since 1970.
std::string isoTime(double unixSeconds);
// Appends the same to `out`.
void appendIsoTime(std::string& out, double unixSeconds);
// Reads a whole file; false when it cannot be read (missing, a folder...).
bool readWholeFile(const std::string& path, std::string& out);

}  // namespace brimlet

#pragma once
// Path-string helpers that behave like the platform's string methods:
// repeated and trailing slashes are ignored, "/" stays "/".
#include <string>
#include <string_view>

namespace foundation {

// "/tmp/scratch.tiff" -> "scratch.tiff", "/tmp/" -> "tmp", "/" -> "/".
std::string lastPathComponent(std::string_view path);
// The text after the last dot of the last component; empty when there is
// none or when the dot starts the name (".bashrc").
std::string pathExtension(std::string_view path);
// "/tmp/scratch.tiff" -> "/tmp/scratch", "/tmp/" -> "/tmp".
std::string deletingPathExtension(std::string_view path);
// "/tmp" + "scratch" -> "/tmp/scratch"; slashes at the seam are merged.
std::string appendingPathComponent(std::string_view path, std::string_view component);
// "/tmp/scratch.tiff" -> "/tmp", "/tmp" -> "/", "scratch" -> "".
std::string deletingLastPathComponent(std::string_view path);
// Appends "." + extension unless it is empty.
std::string appendingPathExtension(std::string_view path, std::string_view extension);

}  // namespace foundation

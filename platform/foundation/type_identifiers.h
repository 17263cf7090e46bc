#pragma once
// Uniform type identifiers for file-name extensions and MIME types, built on
// the system's shared MIME data (mime.types and the shared MIME database).
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr const char* kUTTagClassFilenameExtension = "public.filename-extension";
inline constexpr const char* kUTTagClassMIMEType = "public.mime-type";
inline constexpr const char* kUTTypeItem = "public.item";
inline constexpr const char* kUTTypeData = "public.data";
inline constexpr const char* kUTTypeContent = "public.content";
inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeText = "public.text";
inline constexpr const char* kUTTypeMovie = "public.movie";
inline constexpr const char* kUTTypeAudio = "public.audio";
inline constexpr const char* kUTTypeAudiovisualContent = "public.audiovisual-content";

// The identifier for a tag (an extension, matched without regard to case, or
// a MIME type). A tag the system does not know gets a dynamic identifier
// ("dyn.…") that carries the tag but no MIME type. `conformingTo` is
// accepted for form's sake; pass nullptr.
std::string UTTypeCreatePreferredIdentifierForTag(std::string_view tagClass, std::string_view tag,
                                                  const char* conformingTo);
// The preferred tag of a class for an identifier: its MIME type or its
// usual extension; none when there is none.
std::optional<std::string> UTTypeCopyPreferredTagWithClass(std::string_view identifier, std::string_view tagClass);
bool UTTypeConformsTo(std::string_view identifier, std::string_view conformsTo);
bool UTTypeEqual(std::string_view a, std::string_view b);

}  // namespace foundation

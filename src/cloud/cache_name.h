#pragma once
// Names in an account's cache: the folder of a cloud folder and the file of
// a listed item. Whatever a service sends (or a configuration file holds),
// the name is one path component that stays inside its parent: never
// empty, "." or "..", never holding "/" or NUL, never longer than a file
// system name may be. Ordinary names keep their form.
#include <cstddef>
#include <string>
#include <string_view>

namespace bl {

// Longest file name the file system takes, in bytes.
inline constexpr std::size_t kLongestFileName = 255;

// The cache file of a listed item's display name. A safe name that does not
// start with "%" stands as it is. Any other becomes "%" followed by the name
// with "%", "/" and NUL written as %25, %2F and %00, which no safe name can
// be and which reads back to the name; a result too long is cut and ends in
// "%#", a hash of the whole name, and the name's extension.
std::string cacheFileName(std::string_view name);

// The cache folder of a cloud folder path: "%" doubled, then "/" made "%"
// (the root "/" gives "%", /Photos/Trips gives %Photos%Trips). A path that
// this would not name safely or unambiguously (not rooted, with an empty
// component, a "%" next to a "/", a NUL, or too long) gets "#" followed by
// a hash of the path instead.
std::string cacheFolderName(std::string_view folderPath);

// The folder, inside a list's cache folder, that holds the cache file of
// the item with that id when its name is not the only one of its kind in
// the folder: "%@" followed by a hash of the id. No cache file name has
// that form: an escaped name holds "%" again or is ".", ".." or empty.
std::string cacheItemFolderName(std::string_view id);

// The cache folder of an account: the service index in decimal, "_", and
// the account's uid, or "(null)" when it has none. A uid that would not
// stand inside one name (empty, ".", "..", holding "/" or NUL) is
// percent-escaped; a name too long is cut and ends in "#" and a hash of
// the whole uid. Names that fit keep their form: stored caches use them.
std::string accountFolderName(long service, const std::string* uid);

}  // namespace bl

#pragma once
// The file-access library's client: class operations on device paths. Every
// path is mapped below the device root and never leaves it; a failure is an
// NSError of the POSIX domain, with the errno code, stored into the error
// slot when the caller passed one.
#include <string>

#include "finder/lf_file_handle.h"
#include "foundation/collections.h"

namespace finder {

class LFClient : public objc::NSObject {
public:
    using ErrorSlot = Ref<objc::Object>*;

    // C modes "rb", "wb" (create or empty), "wxb" (create, EEXIST when the
    // file exists); also "ab" and the "+" forms.
    static Ref<LFFileHandle> openFileAtPathModeError(const std::string& path, const std::string& mode, ErrorSlot error);
    // True when anything (file or folder) is at the path.
    static bool fileExistsAtPath(const std::string& path);
    // Removes a file, a link (not what it points to) or a whole folder tree.
    static bool removeItemAtPathError(const std::string& path, ErrorSlot error);
    // YES when the folder exists afterwards.
    static bool createDirectoryAtPathWithIntermediateDirectoriesAttributesError(const std::string& path,
                                                                                bool intermediates,
                                                                                const objc::Value& attributes,
                                                                                ErrorSlot error);
    // A hard link; never overwrites (EEXIST).
    static bool linkItemAtPathToPathError(const std::string& from, const std::string& to, ErrorSlot error);
    // Copies a file (streamed by the kernel) or a folder tree; never
    // overwrites (EEXIST); a copy that fails leaves no partial destination.
    static bool copyItemAtPathToPathError(const std::string& from, const std::string& to, ErrorSlot error);
    // Renames within the device, replacing a file at the destination: how a
    // file is swapped for its new version in one step. The folder is synced
    // so that the new name survives a crash.
    static bool moveItemAtPathToPathError(const std::string& from, const std::string& to, ErrorSlot error);
    // Only NSFilePosixPermissions is applied.
    static bool setAttributesOfItemAtPathError(const objc::Value& attributes, const std::string& path, ErrorSlot error);
    // NSFileReferenceCount, NSFileSize, NSFileType, NSFileModificationDate,
    // NSFilePosixPermissions.
    static Ref<foundation::NSDictionary> attributesOfItemAtPathError(const std::string& path, ErrorSlot error);
    // Names in the folder, sorted byte-wise.
    static Ref<foundation::NSArray> contentsOfDirectoryAtPathError(const std::string& path, ErrorSlot error);
};

void registerFileAccessClasses();

}  // namespace finder

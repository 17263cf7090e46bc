#pragma once
// What a cloud browser made for choosing a folder hands its action delegate
// when the user taps "Save Here": the open folder of the open account, and
// the names it holds, files and folders alike, as last listed.
#include <string>
#include <vector>

#include "foundation/collections.h"

namespace bl {

// `cloudController:didChooseFolder:` — the browser, then a BLFolderChoice.
inline constexpr const char* kDidChooseFolderSelector = "cloudController:didChooseFolder:";

class BLFolderChoice : public objc::NSObject {
public:
    static objc::Ref<BLFolderChoice> create(long service, objc::Ref<foundation::NSDictionary> account,
                                            std::string folder, std::string fullPath, std::vector<std::string> names);

    long service() const { return service_; }
    // Shared with the browser: a refresh's tokens are written into it.
    const objc::Ref<foundation::NSDictionary>& account() const { return account_; }
    // Dropbox: the folder's path; the services with ids: its id.
    const std::string& folder() const { return folder_; }
    const std::string& fullPath() const { return fullPath_; }
    const std::vector<std::string>& names() const { return names_; }

private:
    long service_ = -1;
    objc::Ref<foundation::NSDictionary> account_;
    std::string folder_;
    std::string fullPath_;
    std::vector<std::string> names_;
};

void registerFolderChoiceClass();

}  // namespace bl

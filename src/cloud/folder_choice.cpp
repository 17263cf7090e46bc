/*
 * Builds the object that carries a chosen folder and registers its class. Only the service, folder
 * and full path are registered as methods; the account and the names are read through the C++
 * getters.
 */
#include "cloud/folder_choice.h"

#include "objc/class_builder.h"

namespace bl {

objc::Ref<BLFolderChoice> BLFolderChoice::create(long service, objc::Ref<foundation::NSDictionary> account,
                                                 std::string folder, std::string fullPath,
                                                 std::vector<std::string> names) {
    auto choice = objc::make<BLFolderChoice>();
    choice->service_ = service;
    choice->account_ = std::move(account);
    choice->folder_ = std::move(folder);
    choice->fullPath_ = std::move(fullPath);
    choice->names_ = std::move(names);
    return choice;
}

void registerFolderChoiceClass() {
    using F = BLFolderChoice;
    objc::ClassBuilder<F>("BLFolderChoice", "NSObject")
        .method<&F::service>("service")
        .method<&F::folder>("folder")
        .method<&F::fullPath>("fullPath");
}

}  // namespace bl

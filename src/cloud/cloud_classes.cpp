/*
 * Hands the runtime the browser's classes by calling each part's own register function in turn; it
 * keeps no state, so what a second call does rests with those functions.
 */
#include "cloud/cloud_classes.h"

#include "cloud/cloud_controller.h"
#include "cloud/cloud_download.h"
#include "cloud/folder_choice.h"
#include "cloud/home_controller.h"
#include "cloud/list_controller.h"
#include "cloud/search_controller.h"
#include "cloud/web_controller.h"

namespace bl {

void registerCloudClasses() {
    registerCloudControllerClass();
    registerCloudHomeControllerClass();
    registerCloudWebControllerClass();
    registerCloudListClasses();
    registerCloudSearchClass();
    registerCloudDownloadClass();
    registerFolderChoiceClass();
}

}  // namespace bl

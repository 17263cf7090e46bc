// The folder list under a browser that chooses a folder: what it leaves out
// (files, search, selection) and the "Save Here" item that ends the choice.
#include "cloud/cloud_entry.h"
#include "cloud/folder_choice.h"
#include "cloud/list_controller.h"
#include "cloud/listing.h"
#include "cloud/service.h"

namespace bl {

using objc::Ref;
using objc::Value;

bool BLCloudListController::choosesFolder() const { return objc::send(cloudController(), "isChoosingFolder").toBool(); }

void BLCloudListController::keepFoldersOnly() {
    if (!choosesFolder()) return;
    // No file row: nothing can be selected, downloaded or previewed.
    std::erase_if(folderContents_, [](const Ref<BLCloudEntry>& e) { return !e->isDir(); });
    // The rows come after the listing is stored, which "Save Here" waits for.
    showSaveHereItem();
}

void BLCloudListController::showSaveHereItem() {
    if (!saveHereItem_)
        saveHereItem_ = uikit::UIBarButtonItem::createTitle("Save Here", uikit::UIBarButtonItemStyleDone, Value(this),
                                                            "saveHere");
    // The names the folder holds come from its listing: none is chosen
    // before it has been listed, nor while it is being listed again.
    const bool listed = account_ && storedListing(account_.get(), fullPath_);
    saveHereItem_->setEnabled(!isBusy_ && listed && identifierForFilename(Value()));
    navigationItem()->setRightBarButtonItem(saveHereItem_);
}

void BLCloudListController::saveHere() {
    if (!saveHereItem_ || !saveHereItem_->isEnabled() || !hasService(service_)) return;
    std::optional<std::string> id = identifierForFilename(Value());
    if (!id) return;
    std::vector<std::string> names;
    if (Ref<foundation::NSArray> listing = storedListing(account_.get(), fullPath_)) {
        const std::size_t n = listing->count();
        names.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            names.push_back(BLCloudEntry::create(listing->objectAtIndex(i))->displayName());
    }
    // Dropbox addresses a folder by its plain path, the others by id.
    const bool byID = bl::service[static_cast<std::size_t>(service_)].idKey.has_value();
    auto choice = BLFolderChoice::create(service_, account_, byID ? *id : fullPath_, fullPath_, std::move(names));
    Value controller = cloudController();
    Value delegate = objc::send(controller, "actionDelegate");
    if (objc::respondsTo(delegate, kDidChooseFolderSelector))
        objc::send(delegate, kDidChooseFolderSelector, controller, choice);
}

}  // namespace bl

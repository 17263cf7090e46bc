#include "transfer/save_attachments.h"

#include "common/host_lookup.h"
#include "startup/hook_table.h"
#include "compose/present_controller.h"
#include "foundation/collections.h"
#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "objc/format.h"
#include "transfer/unique_name.h"

namespace bl {

namespace {

constexpr long kGestureBegan = 1;

std::vector<objc::Value> itemsOf(const objc::Value& array) {
    if (auto* a = array.as<foundation::NSArray>()) return a->items();
    return {};
}

// The host's own file of one attachment, fetched first when it is not yet on
// the device.
std::string hostFileOf(const objc::Value& attachment) {
    objc::Value wrapper = objc::send(attachment, "fileWrapperForcingDownload:", true);
    std::string path = objc::send(wrapper, "path").str();
    if (path.empty()) {
        path = objc::sendClass("MediaViewController", "pathToAttachment:", wrapper).str();
        objc::send(wrapper, "setPath:", path);
    }
    return path;
}

void saveOne(const objc::Value& attachment, const std::string& folder) {
    std::string source = hostFileOf(attachment);
    if (source.empty()) return;
    std::string name = safeFileName(foundation::lastPathComponent(source));
    objc::Value attributes = objc::sendClass("LFClient", "attributesOfItemAtPath:error:", source, nullptr);
    std::uint64_t links = 0;
    if (auto* d = attributes.as<foundation::NSDictionary>()) links = d->objectForKey("NSFileReferenceCount").toUInt();
    if (links <= 1 && !saveUnderUniqueName(folder, name, false, linkAttempt(source)).isNil()) return;
    saveUnderUniqueName(folder, name, true, copyAttempt(source));
}

}  // namespace

void saveMessageAttachments(objc::Ref<objc::Object> attachments, const std::string& folder) {
    for (const objc::Value& attachment : itemsOf(objc::Value(attachments))) saveOne(attachment, folder);
}

objc::IMP transferButtonSetupReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        objc::Value result = objc::callIMP(*previous, self, cmd, args);
        objc::Value recogniser = objc::send(objc::sendClass("UILongPressGestureRecognizer", "alloc"),
                                            "initWithTarget:action:", self,
                                            objc::sel_registerName("BL_handleSaveAttachmentsGesture:"));
        objc::Value item = objc::object_getIvar(self, startupHandles().transferButtonItem);
        objc::send(objc::send(item, "view"), "addGestureRecognizer:", recogniser);
        return result;
    });
}

objc::IMP handleSaveAttachmentsGestureIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        objc::Value gesture = args.empty() ? objc::Value() : args[0];
        if (objc::send(gesture, "state").toInt() != kGestureBegan) return objc::Value();
        objc::Value browser = objc::send(objc::sendClass("LFFinderController", "alloc"), "init");
        objc::Value attachments = objc::send(objc::send(self, "messageViewingContext"), "attachments");
        std::int64_t count = objc::send(attachments, "count").toInt();
        if (count != 0) {
            objc::send(browser, "setSourcePath:", "");
            std::string wording = objc::send(hostApplicationBundle(), "localizedStringForKey:value:table:",
                                              "MULTI_FILE", "", "Main").str();
            objc::send(browser, "setPrompt:", objc::format("(%@)", objc::format(wording, count)));
            objc::send(browser, "setActionDelegate:", self);
        }
        objc::Value view = objc::send(gesture, "view");
        BLPresentController(browser.object(), view.object(), objc::send(view, "bounds").rect());
        return objc::Value();
    });
}

objc::IMP messageViewerDidSelectPathIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        if (args.size() < 2) return objc::Value();
        objc::send(args[0], "dismiss");
        objc::Value attachments = objc::send(objc::send(self, "messageViewingContext"), "attachments");
        // The task owns the array and the folder until it ends.
        objc::Ref<objc::Object> owned(attachments.object());
        std::string folder = args[1].str();
        foundation::dispatchGlobalAsync([owned, folder] { saveMessageAttachments(owned, folder); });
        return objc::Value();
    });
}

objc::IMP composeDidSelectPathIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        if (args.size() < 2) return objc::Value();
        objc::send(args[0], "dismiss");
        std::string folder = args[1].str();
        for (const objc::Value& attachment : itemsOf(objc::send(self, "attachments"))) {
            std::string name;
            objc::Value bytes;
            if (objc::respondsTo(attachment, "fileWrapperForcingDownload:")) {
                objc::Value wrapper = objc::send(attachment, "fileWrapperForcingDownload:", false);
                name = objc::send(wrapper, "preferredFilename").str();
                bytes = objc::send(wrapper, "regularFileContents");
            } else {
                name = objc::send(attachment, "fileName").str();
                bytes = objc::send(attachment, "fetchLocalData");
            }
            objc::Value handle = saveUnderUniqueName(folder, safeFileName(name), true, createAttempt());
            if (!handle.isNil()) objc::send(handle, "writeData:", bytes);
        }
        return objc::Value();
    });
}

}  // namespace bl

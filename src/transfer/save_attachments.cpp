/*
 * Saves attachments into a picked folder, by one path for each controller. On the message viewer a
 * long press opens the folder browser, or first a sheet of destinations; the picked path then
 * comes back to the did-select method, which hands a copy of the attachment list to a background
 * task that links or copies the host's files. On the compose controller the bytes are written to
 * new files within the did-select call itself. Names go through safeFileName and
 * saveUnderUniqueName on both paths.
 */
#include "transfer/save_attachments.h"

#include <cerrno>

#include "common/host_lookup.h"
#include "common/startup_handles.h"
#include "compose/present_controller.h"
#include "foundation/collections.h"
#include "foundation/error.h"
#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "objc/format.h"
#include "transfer/save_destination.h"
#include "transfer/unique_name.h"

namespace bl {

namespace {

constexpr long kGestureBegan = 1;

// Returns a copy, so a caller can loop over it while the host's array changes. A value that is not
// an array gives an empty list, and nothing is saved.
std::vector<objc::Value> itemsOf(const objc::Value& array) {
    if (auto* a = array.as<foundation::NSArray>()) return a->items();
    return {};
}

// An attachment without a host file goes through both attempts too: the
// copy's failure is what tells the user.
void saveOne(const objc::Value& attachment, const std::string& folder) {
    std::string source = attachmentHostFile(attachment);
    std::string name = safeFileName(foundation::lastPathComponent(source));
    objc::Value attributes = objc::sendClass("LFClient", "attributesOfItemAtPath:error:", source, nullptr);
    std::uint64_t links = 0;
    if (auto* d = attributes.as<foundation::NSDictionary>()) links = d->objectForKey("NSFileReferenceCount").toUInt();
    // A file with a reference count of 1 is tried as a link first, and one with 2 goes straight to
    // the copy. Unreadable attributes leave the count at 0, so the link is tried then too. A nil
    // result from the link falls through to the copy.
    if (links <= 1 && !saveUnderUniqueName(folder, name, false, linkAttempt(source)).isNil()) return;
    saveUnderUniqueName(folder, name, true, copyAttempt(source));
}

// One compose-side attachment into a new file under a free name. Missing
// bytes create nothing; a failed write or close removes the partial file.
// Either way the user sees why.
void writeNewFile(const std::string& folder, const std::string& name, const objc::Value& bytes) {
    if (!bytes.as<foundation::NSData>()) {
        foundation::makePosixError(ENODATA, foundation::appendingPathComponent(folder, name))->showAlert();
        return;
    }
    std::string path;
    objc::Value handle = saveUnderUniqueName(folder, name, true, createAttempt(&path));
    if (handle.isNil()) return;
    // errno is cleared before each call, so that a failure which does not set it cannot report a
    // code left from earlier. The write's code is put aside before the close, which may overwrite
    // errno; the close is sent even after a failed write.
    errno = 0;
    bool written = objc::send(handle, "writeData:", bytes).toBool();
    int code = errno;
    errno = 0;
    bool closed = objc::send(handle, "closeFile").toBool();
    if (written && closed) return;
    // The write's failure wins: with ENOSPC from the write, a later close error is ignored. The
    // close's code is taken here, before the removal below can change errno.
    if (written) code = errno;
    objc::sendClass("LFClient", "removeItemAtPath:error:", path, nullptr);
    // A failure that left errno at 0 is shown as EIO, so the alert never carries a code that means
    // success.
    foundation::makePosixError(code ? code : EIO, path)->showAlert();
}

}  // namespace

std::string attachmentHostFile(const objc::Value& attachment) {
    objc::Value wrapper = objc::send(attachment, "fileWrapperForcingDownload:", true);
    std::string path = objc::send(wrapper, "path").str();
    if (path.empty()) {
        path = objc::sendClass("MediaViewController", "pathToAttachment:", wrapper).str();
        // The path found is stored on the wrapper, so that others who ask the same wrapper get it
        // too.
        objc::send(wrapper, "setPath:", path);
    }
    return path;
}

void saveMessageAttachments(const std::vector<objc::Value>& attachments, const std::string& folder) {
    for (const objc::Value& attachment : attachments) saveOne(attachment, folder);
}

objc::IMP transferButtonSetupReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        // The host's setup must run first, because the view that takes the recogniser is there
        // only afterwards.
        objc::Value result = objc::callIMP(*previous, self, cmd, args);
        // The viewer is its own target, so handleSaveAttachmentsGestureIMP has to be installed on
        // it under exactly this selector.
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
        // A long press reports further states as the finger moves and lifts; acting on those as
        // well would open the browser again for the same press.
        if (objc::send(gesture, "state").toInt() != kGestureBegan) return objc::Value();
        objc::Value browser = objc::send(objc::sendClass("LFFinderController", "alloc"), "init");
        objc::Value attachments = objc::send(objc::send(self, "messageViewingContext"), "attachments");
        std::int64_t count = objc::send(attachments, "count").toInt();
        std::string prompt;
        // With no attachments the browser still opens, but without a prompt or action delegate, so
        // this controller is not told of a picked folder.
        if (count != 0) {
            objc::send(browser, "setSourcePath:", "");
            std::string wording = objc::send(hostApplicationBundle(),
                                             "localizedStringForKey:value:table:", "MULTI_FILE", "", "Main")
                                      .str();
            prompt = objc::format("(%@)", objc::format(wording, count));
            objc::send(browser, "setPrompt:", prompt);
            objc::send(browser, "setActionDelegate:", self);
        }
        objc::Value view = objc::send(gesture, "view");
        // Browser and view are captured by value because the sheet may call this after the gesture
        // method has returned.
        auto onDevice = [browser, view] {
            BLPresentController(browser.object(), view.object(), objc::send(view, "bounds").rect());
        };
        // A signed-in cloud account is offered beside the device's folders.
        if (count != 0 && offerSaveDestinations(self, view.object(), prompt, onDevice)) return objc::Value();
        // Reached with no attachments, or when the sheet was not shown.
        onDevice();
        return objc::Value();
    });
}

objc::IMP messageViewerDidSelectPathIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        // The first argument is the browser and the second the picked folder; with fewer, nothing
        // is dismissed or saved.
        if (args.size() < 2) return objc::Value();
        objc::send(args[0], "dismiss");
        // The host's array may change under a background reader: the task
        // gets its own copy of the list, taken here on the main thread, and
        // owns the attachments and the folder until it ends.
        std::vector<objc::Value> attachments = itemsOf(
            objc::send(objc::send(self, "messageViewingContext"), "attachments"));
        std::string folder = args[1].str();
        foundation::dispatchGlobalAsync(
            [attachments = std::move(attachments), folder] { saveMessageAttachments(attachments, folder); });
        return objc::Value();
    });
}

objc::IMP composeDidSelectPathIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        if (args.size() < 2) return objc::Value();
        objc::send(args[0], "dismiss");
        std::string folder = args[1].str();
        // The files are written one after another before this method returns, and each failure
        // shows its own alert without stopping the rest.
        for (const objc::Value& attachment : itemsOf(objc::send(self, "attachments"))) {
            std::string name;
            objc::Value bytes;
            // Attachments that have a file wrapper are asked without forcing a download, so one
            // whose contents are not there gives no bytes, and writeNewFile reports ENODATA.
            // Others supply name and bytes themselves.
            if (objc::respondsTo(attachment, "fileWrapperForcingDownload:")) {
                objc::Value wrapper = objc::send(attachment, "fileWrapperForcingDownload:", false);
                name = objc::send(wrapper, "preferredFilename").str();
                bytes = objc::send(wrapper, "regularFileContents");
            } else {
                name = objc::send(attachment, "fileName").str();
                bytes = objc::send(attachment, "fetchLocalData");
            }
            writeNewFile(folder, safeFileName(name), bytes);
        }
        return objc::Value();
    });
}

}  // namespace bl

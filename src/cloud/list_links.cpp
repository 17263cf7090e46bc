// The folder list's shared links (the swipe-to-delete button, renamed) and
// previews (a long press on a file row).
#include "cloud/list_controller.h"

#include <cctype>

#include "cloud/http_error.h"
#include "cloud/service.h"
#include "cloud/shared_link.h"
#include "cloud/web_controller.h"
#include "finder/lf_finder_preview_controller.h"
#include "foundation/http/url_connection.h"
#include "foundation/main_thread.h"
#include "uikit/gestures/ui_gesture_recognizer.h"

namespace bl {

using objc::Ref;
using objc::Value;

namespace {

// Every word's first letter upper case, the rest lower case; bytes of
// other scripts stand as they are.
std::string capitalizedWords(std::string text) {
    // Starts true so that the first letter counts as a word's beginning: "shared LINK" becomes
    // "Shared Link".
    bool wordStart = true;
    for (char& c : text) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for bytes from 0x80 up.
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            wordStart = true;
            continue;
        }
        // Bytes from 0x80 up are parts of UTF-8 sequences and would break if changed singly. They
        // still end the word's start, so a letter after an accented first one becomes lower case.
        if (u < 0x80) c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        wordStart = false;
    }
    return text;
}

}  // namespace

std::string BLCloudListController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    const Value&, const Ref<uikit::NSIndexPath>&) const {
    Value bundle = objc::sendClass("NSBundle", "bundleWithIdentifier:", "com.apple.WebCore");
    Value word = bundle.isNil() ? Value()
                                : objc::send(bundle, "localizedStringForKey:value:table:", "link", "", nullptr);
    return capitalizedWords(word.isString() ? word.str() : std::string());
}

// Folders can be swiped as well as files, because a link can be requested for either.
bool BLCloudListController::tableViewCanEditRowAtIndexPath(const Value&, const Ref<uikit::NSIndexPath>&) const {
    return true;
}

void BLCloudListController::tableViewCommitEditingStyleForRowAtIndexPath(const Value& table, long style,
                                                                         const Ref<uikit::NSIndexPath>& path) {
    foundation::assertMainThread("BLCloudListController tableView:commitEditingStyle:forRowAtIndexPath:");
    if (isBusy_ || style != uikit::UITableViewCellEditingStyleDelete || !hasService(service_) || !path) return;
    // A repeated request reads the row from the rows as they are now.
    if (path->row() < 0 || static_cast<std::size_t>(path->row()) >= folderContents_.size()) return;
    Ref<BLCloudEntry> entry = folderContents_[static_cast<std::size_t>(path->row())];
    // Any other id would share another item.
    std::optional<std::string> id = identifierOf(*entry);
    if (!id) {
        showNotice(entry->displayName(),
                   "No link can be made: this item cannot be found. Refresh the folder and "
                   "try again.");
        return;
    }
    isBusy_ = true;
    deselectAll();
    updateRightBarButtonItem();
    auto request = sharedLinkRequest(service_, *id, entry->isDir());
    configureRequest(Value(request));
    // The pending reply keeps the list alive.
    Ref<BLCloudListController> self(this);
    foundation::NSURLConnection::sendAsynchronousRequest(
        request, [self, table, style, path, sent = sentWith()](const Ref<foundation::NSHTTPURLResponse>& response,
                                                               const Ref<foundation::NSData>& data,
                                                               const Ref<foundation::NSError>& error) {
            self->linkReplied(foundation::statusOf(response), data ? data->bytes() : std::string(), error.get(), table,
                              style, path, sent);
        });
}

void BLCloudListController::linkReplied(long status, const std::string& body, const foundation::NSError* error,
                                        const Value& table, long style, const Ref<uikit::NSIndexPath>& path,
                                        const SentWith& sent) {
    isBusy_ = false;
    updateRightBarButtonItem();
    if (status == 0 || status == 401) {
        Ref<BLCloudListController> self(this);
        auto again = [self, table, style, path] {
            self->tableViewCommitEditingStyleForRowAtIndexPath(table, style, path);
        };
        if (replyFailed(status, body, error, again, sent)) return;
    }
    isRetry_ = false;
    if (status != 200) {
        showHTTPError(status, body);
        return;
    }
    std::optional<std::string> link = sharedLinkOfReply(service_, body);
    if (!link) {
        showHTTPError(200, body);
        return;
    }
    Value controller = cloudController();
    objc::send(objc::send(controller, "actionDelegate"), "cloudController:didSelectLink:", controller, Value(*link));
}

void BLCloudListController::handlePreviewGesture(const Value& recognizer) {
    auto* press = recognizer.as<uikit::UIGestureRecognizer>();
    if (!press || press->state() != uikit::UIGestureRecognizerStateBegan || !isViewLoaded()) return;
    auto* cell = dynamic_cast<uikit::UITableViewCell*>(press->view());
    Ref<uikit::NSIndexPath> path = cell ? tableView()->indexPathForCell(cell) : nullptr;
    if (!path || path->row() < 0 || static_cast<std::size_t>(path->row()) >= folderContents_.size()) return;
    Ref<BLCloudEntry> entry = folderContents_[static_cast<std::size_t>(path->row())];
    if (entry->isDir()) return;
    const std::string name = entry->displayName();
    std::optional<std::string> cached = cacheFilePath(*entry);
    if (cached && objc::sendClass("LFClient", "fileExistsAtPath:", *cached).toBool()) {
        auto preview = finder::LFFinderPreviewController::create(*cached);
        preview->setToolbarItems(toolbarItems());
        objc::send(cloudController(), "pushViewController:animated:", preview, true);
        return;
    }
    Ref<foundation::NSMutableURLRequest> request = createContentRequest(Value(entry));
    if (!request) {
        showNoContentAlert(name);
        return;
    }
    loadRequestTitle(Value(request), name);
}

void BLCloudListController::loadRequestTitle(const Value& request, const std::string& title) {
    auto page = BLCloudWebController::createWithRequest(request.ref<foundation::NSURLRequest>());
    page->setTitle(title);
    // The pushed page gets the list's own toolbar items, so the same buttons stay at hand there.
    page->setToolbarItems(toolbarItems());
    objc::send(cloudController(), "pushViewController:animated:", page, true);
}

}  // namespace bl

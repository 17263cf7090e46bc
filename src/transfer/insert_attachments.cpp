#include "transfer/insert_attachments.h"

#include "common/host_lookup.h"
#include "common/startup_handles.h"
#include "foundation/collections.h"
#include "foundation/path_utils.h"
#include "foundation/type_identifiers.h"
#include "objc/class_builder.h"
#include "objc/format.h"
#include "objc/nsobject.h"
#include "transfer/link_offer.h"
#include "transfer/picker_images.h"

namespace bl {

namespace {

const char kCounterKey = 0;  // its address is the associated-value key

class BLResponder : public objc::NSObject {};

// The count lives on the compose controller itself, so numbering carries on when a picker is used
// again for the same message.
void setItemCounter(objc::Object* composeController, std::uint64_t n) {
    objc::objc_setAssociatedObject(composeController, &kCounterKey, objc::Value(n), objc::AssociationPolicy::Assign);
}

// Focus the body, take its selection and clear it; answers the range.
objc::Value prepareCursor(objc::Object* composeController, objc::Value* bodyFieldOut) {
    objc::Value bodyField = objc::send(composeController, "bodyField");
    objc::send(bodyField, "becomeFirstResponder");
    objc::Value range = objc::send(bodyField, "selectedDOMRange");
    // Deleting the contents leaves an empty range at the same place, which is where the first node
    // goes; a selection is thus replaced, as with a paste.
    objc::send(range, "deleteContents");
    *bodyFieldOut = bodyField;
    return range;
}

// The whole file through the file-access client, or nil after showing why not.
objc::Value readWholeFile(const std::string& path) {
    objc::Ref<objc::Object> error;
    objc::Value handle = objc::sendClass("LFClient", "openFileAtPath:mode:error:", path, "rb", &error);
    // The nil handle is the sign of failure, not the error object; a failure that comes without an
    // error returns nil with no alert.
    if (handle.isNil()) {
        if (error) objc::send(error, "showAlert");
        return objc::Value();
    }
    return objc::send(handle, "availableData");
}

void closePicker(const objc::Value& picker) {
    objc::Value popover = objc::send(picker, "_popoverController");
    if (!popover.isNil()) objc::send(popover, "dismissPopoverAnimated:", true);
    else objc::send(picker, "dismissViewControllerAnimated:completion:", true, nullptr);
}

// One library record as bytes, extension and kind word; nil bytes when a
// video could not be read (its alert has been shown).
PickedItem readLibraryItem(const foundation::NSDictionary& record) {
    // The media URL is tested first because its presence is what marks the record as a video.
    objc::Value mediaURL = record.objectForKey("UIImagePickerControllerMediaURL");
    if (!mediaURL.isNil()) {
        std::string path = objc::send(mediaURL, "path").str();
        return {readWholeFile(path), foundation::pathExtension(path), "video"};
    }
    // Stored image data is passed on as it is, with the extension of its reference URL, so the
    // picture is not encoded a second time.
    objc::Value stored = record.objectForKey("_UIImagePickerControllerOriginalImageData");
    if (!stored.isNil()) {
        objc::Value reference = record.objectForKey("UIImagePickerControllerReferenceURL");
        return {stored, objc::send(reference, "pathExtension").str(), "image"};
    }
    // With only a decoded image left, the bytes are made here, so the extension is fixed to match
    // the JPEG encoding.
    return {jpegAtFullQuality(record.objectForKey("UIImagePickerControllerOriginalImage")), "JPG", "image"};
}

// A held item attached after all: read as the pick would have read it.
void attachHeldItem(objc::Object* composeController, const HeldItem& item) {
    objc::Value bytes = item.bytes.isNil() ? readWholeFile(item.devicePath) : item.bytes;
    if (bytes.isNil()) return;
    insertAttachmentNode(objc::send(composeController, "bodyField").object(), item.range.object(), item.name, bytes);
}

// The library's videos are files that may be offered as links.
std::string libraryVideoPath(const foundation::NSDictionary& record) {
    objc::Value mediaURL = record.objectForKey("UIImagePickerControllerMediaURL");
    return mediaURL.isNil() ? std::string() : objc::send(mediaURL, "path").str();
}

void insertPickedItems(objc::Object* composeController, const std::vector<objc::Value>& records,
                       PickedItem (*read)(const foundation::NSDictionary&)) {
    std::uint64_t counter = itemCounter(composeController);
    objc::Value bodyField;
    objc::Value range = prepareCursor(composeController, &bodyField);
    LinkOffers offers(composeController, attachHeldItem);
    for (const objc::Value& r : records) {
        auto* record = r.as<foundation::NSDictionary>();
        if (!record) continue;
        if (std::string video = read == readLibraryItem ? libraryVideoPath(*record) : std::string();
            !video.empty() &&
            offers.hold(video, objc::format("video%ld.%@", counter + 1, foundation::pathExtension(video), nullptr),
                        range)) {
            ++counter;
            continue;
        }
        PickedItem item = read(*record);
        if (item.bytes.isNil()) continue;  // skipped items take no number
        ++counter;
        std::string name = objc::format("%@%ld.%@", item.kind, counter, item.extension, nullptr);
        if (std::string_view(item.kind) == "image" && offers.holdBytes(item.bytes, name, range)) continue;
        insertAttachmentNode(bodyField.object(), range.object(), name, item.bytes);
    }
    setItemCounter(composeController, counter);
    offers.offer();
}

// The delegate is a class object with no state for a single message, so the picker itself has to
// carry the compose controller. The property name differs between the library and camera pickers.
objc::Value composeControllerOf(const objc::Value& picker, const char* property) {
    return objc::send(picker, "_valueForProperty:", property);
}

objc::Value didFinishPickingMultiple(objc::Object*, objc::SEL, objc::Args args) {
    if (args.size() < 2) return objc::Value();
    objc::Value compose = composeControllerOf(args[0], "BLLibraryDelegate");
    if (compose.isNil()) return objc::Value();
    closePicker(args[0]);
    std::vector<objc::Value> records;
    // A second argument that is not an array leaves the list empty, so no node is inserted and the
    // count stays as it was.
    if (auto* list = args[1].as<foundation::NSArray>()) records = list->items();
    insertPickedItems(compose.object(), records, readLibraryItem);
    return objc::Value();
}

objc::Value didFinishPickingOne(objc::Object*, objc::SEL, objc::Args args) {
    if (args.size() < 2) return objc::Value();
    objc::Value compose = composeControllerOf(args[0], "BLCameraDelegate");
    if (compose.isNil()) return objc::Value();
    objc::send(args[0], "dismissViewControllerAnimated:completion:", true, nullptr);
    // The single record is wrapped in a list to go through the same numbering; the first still of
    // a message is named photo1.JPG.
    insertPickedItems(compose.object(), {args[1]}, readCameraItem);
    return objc::Value();
}

// Gives an empty list for anything that is not an array, so callers can loop over the result
// without a check.
std::vector<std::string> pathsOf(const objc::Value& array) {
    std::vector<std::string> out;
    if (auto* list = array.as<foundation::NSArray>())
        for (auto& v : list->items()) out.push_back(v.str());
    return out;
}

// Device files at the cursor; with `offerLinks` those over the limit are
// held back and offered as links.
void insertFiles(objc::Object* composeController, const objc::Value& browser, const objc::Value& paths,
                 bool offerLinks) {
    objc::send(browser, "dismiss");
    objc::Value bodyField;
    objc::Value range = prepareCursor(composeController, &bodyField);
    LinkOffers offers(composeController, attachHeldItem);
    for (const std::string& path : pathsOf(paths)) {
        if (offerLinks && offers.hold(path, foundation::lastPathComponent(path), range)) continue;
        objc::Value bytes = readWholeFile(path);
        if (bytes.isNil()) continue;
        insertAttachmentNode(bodyField.object(), range.object(), foundation::lastPathComponent(path), bytes);
    }
    offers.offer();
}

}  // namespace

std::uint64_t itemCounter(objc::Object* composeController) {
    return objc::objc_getAssociatedObject(composeController, &kCounterKey).toUInt();
}

// Both are registered as class methods because messages to a class object are not looked up among
// instance methods. In the type string, v is the void result, @ and : are self and the selector,
// and the last two @ are the picker and its result.
void registerResponderClass() {
    objc::ClassBuilder<BLResponder>("BLResponder", "NSObject")
        .classMethod("imagePickerController:didFinishPickingMultipleMediaWithInfo:", didFinishPickingMultiple, "v@:@@")
        .classMethod("imagePickerController:didFinishPickingMediaWithInfo:", didFinishPickingOne, "v@:@@");
}

// Inserts one item at the range and leaves the range just after it, ready for the next call. The
// extension of fileName decides between pasted markup and an attachment, so generated names need a
// correct extension too.
void insertAttachmentNode(objc::Object* bodyField, objc::Object* range, const std::string& fileName,
                          const objc::Value& bytes) {
    std::string extension = foundation::pathExtension(fileName);
    objc::Value node;
    if (extension == "HTML") {
        objc::Value document = objc::object_getIvar(bodyField, startupHandles().bodyFieldDocument);
        node = objc::send(document, "createElement:", "DIV");
        std::string html;
        // Bytes that are not NSData leave the markup empty, which still inserts a DIV.
        if (auto* data = bytes.as<foundation::NSData>()) html = data->bytes();
        objc::send(node, "setInnerHTML:", html);
    } else {
        // The type is found in two steps, extension to type identifier to MIME type: png gives
        // public.png and then image/png. An identifier without a MIME type falls back to the
        // general binary type.
        std::string uti = foundation::UTTypeCreatePreferredIdentifierForTag(foundation::kUTTagClassFilenameExtension,
                                                                            extension, nullptr);
        std::string mime = foundation::UTTypeCopyPreferredTagWithClass(uti, foundation::kUTTagClassMIMEType)
                               .value_or("application/octet-stream");
        node = objc::send(bodyField, "_nodeForAttachmentData:text:type:", bytes, fileName, mime);
        static objc::Class* domElement = objc::objc_getClass("DOMElement");
        // Not every DOM node is an element and only elements have attributes, hence the class test
        // before the width is set. The width affects how the image is shown; the attached bytes
        // stay as they are.
        if (foundation::UTTypeConformsTo(uti, foundation::kUTTypeImage) && node.object() && domElement &&
            node.object()->isa()->isSubclassOf(domElement))
            objc::send(node, "setAttribute:value:", "width", "120px");
    }
    objc::send(range, "insertNode:", node);
    // False collapses the range to its end. insertNode: inserts at the start of the range, so
    // without this step items A and B would come out as B, A.
    objc::send(range, "collapse:", false);
}

objc::IMP finderDidSelectItemsAtPathsIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        if (args.size() < 2) return objc::Value();
        insertFiles(self, args[0], args[1], true);
        return objc::Value();
    });
}

// The cloud browser's files are copies of what an account holds already:
// they are never offered as links again.
objc::IMP cloudControllerDidSelectItemsAtPathsIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        if (args.size() < 2) return objc::Value();
        insertFiles(self, args[0], args[1], false);
        return objc::Value();
    });
}

objc::IMP cloudControllerDidSelectLinkIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args args) {
        if (args.size() < 2) return objc::Value();
        objc::send(args[0], "dismiss");
        objc::Value bodyField;
        objc::Value range = prepareCursor(self, &bodyField);
        insertLinkNode(bodyField.object(), range.object(), args[1].str());
        return objc::Value();
    });
}

void insertLinkNode(objc::Object* bodyField, objc::Object* range, const std::string& url, const std::string& after) {
    objc::Value document = objc::object_getIvar(bodyField, startupHandles().bodyFieldDocument);
    objc::Value link = objc::send(document, "createElement:", "A");
    objc::send(link, "setAttribute:value:", "href", url);
    objc::send(link, "appendChild:", objc::send(document, "createTextNode:", url));
    objc::send(range, "insertNode:", link);
    objc::send(range, "collapse:", false);
    if (after.empty()) return;
    objc::send(range, "insertNode:", objc::send(document, "createTextNode:", after));
    objc::send(range, "collapse:", false);
}

}  // namespace bl

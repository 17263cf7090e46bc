/*
 * Adds a Save entry to a document's options by two routes that both end in presentSaveBrowser: an
 * extra activity appended to the host's list, or a button placed at index 0 of the options sheet.
 * For the sheet, sheetState marks the time in which the host builds it, and the first button added
 * in that time is preceded by Save. The index, click and dismissal replacements then shift by one,
 * so that the host goes on working with its own numbering. The replacements reach the earlier
 * implementation through the `previous` slot, read at the time of the call.
 */
#include "transfer/save_activity.h"

#include "common/host_lookup.h"
#include "common/startup_handles.h"
#include "compose/present_controller.h"
#include "foundation/collections.h"

namespace bl {

namespace {

constexpr std::uint8_t kIdle = 0;
constexpr std::uint8_t kBuilding = 255;
constexpr std::uint8_t kSaveFirst = 1;
constexpr long kFinderSaveMode = 1;

// Leaves kIdle only while documentBuildOptionsReplacement runs the host's build; buttons and
// indexes set outside that call pass through unchanged.
std::uint8_t sheetState = kIdle;  // main thread only

std::string uikitSave() {
    objc::Value bundle = objc::sendClass("NSBundle", "bundleWithIdentifier:", "com.apple.UIKit");
    return objc::send(bundle, "localizedStringForKey:value:table:", "Save", "", nullptr).str();
}

// Calls the earlier implementation with the argument at `at` swapped. The arguments are copied
// first, so the caller's list stays as it was; an `at` past the end swaps nothing.
objc::Value callWith(const objc::IMP* previous, objc::Object* self, objc::SEL cmd, objc::Args args, std::size_t at,
                     objc::Value replacement) {
    std::vector<objc::Value> changed(args.begin(), args.end());
    if (at < changed.size()) changed[at] = std::move(replacement);
    return objc::callIMP(*previous, self, cmd, changed);
}

bool isOwnOptionsSheet(objc::Object* controller, const objc::Value& sheet) {
    // Compared by identity. The nil test keeps a controller that has no options sheet from
    // matching a nil argument.
    objc::Value own = objc::object_getIvar(controller, startupHandles().optionsMenu);
    return !own.isNil() && own.object() == sheet.object();
}

// Looked up by name on the popover's class at first use and kept.
objc::Ivar popoverIvar(objc::Object* popover, const char* name, objc::Ivar& cache) {
    if (!cache) cache = objc::class_getInstanceVariable(popover->isa(), name);
    return cache;
}

}  // namespace

std::uint8_t optionsSheetState() { return sheetState; }

objc::IMP activityTypeIMP() {
    return objc::makeIMP([](objc::Object*, objc::SEL, objc::Args) { return objc::Value(kSaveActivityType); });
}
objc::IMP activityTitleIMP() {
    return objc::makeIMP([](objc::Object*, objc::SEL, objc::Args) { return objc::Value(uikitSave()); });
}
objc::IMP activityImageIMP() {
    return objc::makeIMP([](objc::Object*, objc::SEL, objc::Args) {
        return objc::sendClass("UIImage", "kitImageNamed:", "UITabBarDownloadsTemplate.png");
    });
}
objc::IMP canPerformWithActivityItemsIMP() {
    return objc::makeIMP([](objc::Object*, objc::SEL, objc::Args) { return objc::Value(true); });
}
objc::IMP performActivityIMP() {
    return objc::makeIMP([](objc::Object* self, objc::SEL, objc::Args) {
        // `self` is the activity: presentSaveBrowser takes the document from its ivar and also
        // tells it that it has finished.
        presentSaveBrowser(self);
        return objc::Value();
    });
}

objc::IMP offerActivitiesReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        const auto& state = startupHandles();
        objc::Ref<objc::Object> activity = objc::class_createInstance(state.saveActivityClass);
        objc::send(activity, "init");
        // The document controller arrives as the first argument and is kept in the activity, where
        // presentSaveBrowser looks for it later.
        objc::object_setIvar(activity.get(), state.saveActivityController, args.empty() ? objc::Value() : args[0]);
        objc::Value offered = objc::callIMP(*previous, self, cmd, args);
        auto result = foundation::NSArray::create();
        // The host's items go into a new array, which leaves its own list unaltered. If it gave no
        // array, the result holds Save alone.
        if (auto* list = offered.as<foundation::NSArray>()) result->items() = list->items();
        result->addObject(objc::Value(activity));
        return objc::Value(result);
    });
}

objc::IMP sheetAddButtonReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        // Only the first button of a build gets here, since the state moves on once Save is in.
        // The host's button is added right after it and so lands at index 1.
        if (sheetState == kBuilding) {
            callWith(previous, self, cmd, args, 0, uikitSave());
            sheetState = kSaveFirst;
        }
        return objc::callIMP(*previous, self, cmd, args);
    });
}

objc::IMP sheetButtonIndexReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        // The host counts without Save, so its index 2 is passed on as 3.
        if (sheetState == kSaveFirst && !args.empty())
            return callWith(previous, self, cmd, args, 0, args[0].toInt() + 1);
        return objc::callIMP(*previous, self, cmd, args);
    });
}

objc::IMP documentSheetClickedReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        if (args.size() < 2 || !isOwnOptionsSheet(self, args[0])) return objc::callIMP(*previous, self, cmd, args);
        std::int64_t index = args[1].toInt();
        // A click on Save stops here and the work waits for the dismissal, handled by
        // documentSheetDismissedReplacement. A click on button 3 reaches the host as 2.
        if (index == 0) return objc::Value();
        return callWith(previous, self, cmd, args, 1, index - 1);
    });
}

objc::IMP documentSheetDismissedReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        if (args.size() < 2 || !isOwnOptionsSheet(self, args[0])) return objc::callIMP(*previous, self, cmd, args);
        std::int64_t index = args[1].toInt();
        if (index == 0) {
            presentSaveBrowser(self);
            return objc::Value();
        }
        return callWith(previous, self, cmd, args, 1, index - 1);
    });
}

objc::IMP documentBuildOptionsReplacement(const objc::IMP* previous) {
    return objc::makeIMP([previous](objc::Object* self, objc::SEL cmd, objc::Args args) {
        // The host's button and index messages must fall between these two assignments, or Save is
        // not spliced in and nothing is shifted.
        sheetState = kBuilding;
        objc::Value result = objc::callIMP(*previous, self, cmd, args);
        sheetState = kIdle;
        return result;
    });
}

void presentSaveBrowser(objc::Object* receiver) {
    if (!receiver) return;
    const auto& state = startupHandles();
    // Without the activity class this is false, and the receiver itself is taken as the document
    // controller.
    bool isActivity = state.saveActivityClass && receiver->isa()->isSubclassOf(state.saveActivityClass);
    objc::Value document = isActivity ? objc::object_getIvar(receiver, state.saveActivityController)
                                      : objc::Value(receiver);
    objc::Value popover = objc::send(document, "popoverController");
    objc::Value anchor;
    objc::CGRect rect{};
    // Anchor and rectangle are read from the popover before it is dismissed below, so the browser
    // can open in the same place. Without a popover the key window's first subview serves, with a
    // zero rectangle; if there is none, the anchor stays nil.
    if (objc::Object* p = popover.object()) {
        static objc::Ivar dimmingView = nullptr;
        static objc::Ivar targetRect = nullptr;
        anchor = objc::object_getIvar(p, popoverIvar(p, "_dimmingView", dimmingView));
        rect = objc::object_getIvar(p, popoverIvar(p, "_targetRectInDimmingView", targetRect)).rect();
    } else {
        objc::Value window = objc::send(objc::sendClass("UIApplication", "sharedApplication"), "keyWindow");
        objc::Value subviews = objc::send(window, "subviews");
        if (auto* list = subviews.as<foundation::NSArray>(); list && list->count()) anchor = list->objectAtIndex(0);
    }
    objc::Value browser = objc::send(objc::sendClass("LFFinderController", "alloc"), "initWithMode:", kFinderSaveMode);
    objc::send(browser, "setSourcePath:", objc::send(objc::send(document, "URL"), "path"));
    if (isActivity) objc::send(receiver, "activityDidFinish:", true);
    else if (!popover.isNil()) objc::send(popover, "dismissPopoverAnimated:", true);
    BLPresentController(browser.object(), anchor.object(), rect);
}

}  // namespace bl

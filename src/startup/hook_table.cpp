#include "startup/hook_table.h"

#include <array>
#include <bit>
#include <mutex>
#include <string>

#include "common/host_name_table.h"
#include "common/saved_implementations.h"
#include "common/startup_handles.h"
#include "substrate/substrate.h"

namespace bl {

using objc::Args;
using objc::Class;
using objc::IMP;
using objc::Object;
using objc::SEL;
using objc::Value;

namespace {

std::array<HookBody, kHookRowCount + 1>& bodies() {
    static std::array<HookBody, kHookRowCount + 1> b;
    return b;
}

Value runBody(int row, Object* self, SEL cmd, Args args) {
    // Looked up on each call, so a body set after installation takes effect at once. There is no
    // range check, so callers must pass a row from 1 to 24.
    const HookBody& body = bodies()[row];
    return body ? body(self, cmd, args) : Value();
}

// Labels the runtime journal with the row being installed, so that what the
// library changed can be listed row by row.
void label(int row) { objc::setJournalLabel(row ? "row " + std::to_string(row) : std::string()); }

void add(int row, Class* cls, const std::string& sel, const char* types) {
    label(row);
    objc::class_addMethod(
        cls, objc::sel_registerName(sel),
        objc::makeIMP([row](Object* self, SEL cmd, Args args) { return runBody(row, self, cmd, args); }), types);
}

// The previous implementation runs first, unchanged; then the body.
void replaceCallingFirst(int row, Class* cls, const std::string& sel) {
    label(row);
    MSHookMessageEx(cls, objc::sel_registerName(sel), objc::makeIMP([row](Object* self, SEL cmd, Args args) {
                        Value result = callSaved(row, self, cmd, args);
                        runBody(row, self, cmd, args);
                        return result;
                    }),
                    savedImplementationSlot(row));
}

// The body decides whether and how to call through; by default it does.
void replaceWithBody(int row, Class* cls, const std::string& sel) {
    label(row);
    MSHookMessageEx(cls, objc::sel_registerName(sel), objc::makeIMP([row](Object* self, SEL cmd, Args args) {
                        if (!bodies()[row]) return callSaved(row, self, cmd, args);
                        return runBody(row, self, cmd, args);
                    }),
                    savedImplementationSlot(row));
}

void replaceTypeIdentifier(Class* cls, const std::string& sel) {
    label(kRowTypeIdentifier);
    MSHookMessageEx(cls, objc::sel_registerName(sel), objc::makeIMP([](Object* self, SEL cmd, Args args) {
                        return adjustTypeIdentifier(callSaved(kRowTypeIdentifier, self, cmd, args));
                    }),
                    savedImplementationSlot(kRowTypeIdentifier));
}

void buildSaveActivity(Class* activity, StartupHandles& h) {
    Class* cls = objc::objc_allocateClassPair(activity, "BLSaveActivity", 0);
    if (!cls) return;  // already taken by another image: leave it alone
    add(kRowActivityType, cls, "activityType", "@:");
    add(kRowActivityTitle, cls, "activityTitle", "@:");
    add(kRowActivityImage, cls, "activityImage", "@:");
    add(kRowActivityCanPerform, cls, "canPerformWithActivityItems:", "@:@");
    add(kRowActivityPerform, cls, "performActivity", "@:");
    label(0);
    // An object pointer: as wide as a pointer and aligned to it, the
    // alignment given as its base-2 logarithm.
    constexpr std::size_t size = sizeof(void*);
    constexpr auto alignment = static_cast<std::uint8_t>(std::countr_zero(size));
    objc::class_addIvar(cls, "DIC", size, alignment, "@");
    objc::objc_registerClassPair(cls);
    h.saveActivityClass = cls;
    h.saveActivityController = objc::class_getInstanceVariable(cls, "DIC");
}

void install(const StartupSettings& s) {
    StartupHandles h;
    const auto& n = s.hostNames;

    // Step 1: the host names; the cloud client table was filled by start()
    // just before, since a bad service host must stop the installation.
    setHostNames(n);

    Class* compose = objc::objc_getClass(n[kComposeClass]);
    add(kRowCloudDidSelectItems, compose, "cloudController:didSelectItemsAtPaths:", "@:@@");
    add(kRowCloudDidSelectLink, compose, "cloudController:didSelectLink:", "@:@@");
    add(kRowShowAttachmentOptions, compose, "BL_showAttachmentOptions:", "@:@");
    add(kRowSelectAttachmentOption, compose, "BL_selectAttachmentOption:", "@:@");
    add(kRowFinderDidSelectItems, compose, "finder:didSelectItemsAtPaths:", "@:@@");
    add(kRowComposeDidSelectPath, compose, "finder:didSelectPath:", "@:@@");
    replaceCallingFirst(kRowComposeWillRotate, compose, "willRotateToInterfaceOrientation:duration:");
    replaceCallingFirst(kRowComposeViewDidAppear, compose, "viewDidAppear:");
    label(0);

    h.bodyFieldClass = objc::objc_getClass("MFComposeBodyField");
    h.bodyFieldDocument = objc::class_getInstanceVariable(h.bodyFieldClass, "_document");

    Class* viewer = objc::objc_getClass(n[kMessageViewerClass]);

    h.activityClass = objc::objc_getClass("UIActivity");
    if (h.activityClass) {
        replaceWithBody(kRowViewerActivities, viewer, n[kMessageViewerActivities]);
        buildSaveActivity(h.activityClass, h);
    } else {
        Class* sheet = objc::objc_getClass("UIActionSheet");
        replaceWithBody(kRowSheetAddButton, sheet, n[kSheetAddButton]);
        replaceWithBody(kRowSheetCancelIndex, sheet, n[kSheetSetCancelIndex]);
        replaceWithBody(kRowSheetDestructiveIndex, sheet, n[kSheetSetDestructiveIndex]);
        Class* doc = objc::objc_getClass("UIDocumentInteractionController");
        h.optionsMenu = objc::class_getInstanceVariable(doc, "_optionsMenu");
        replaceWithBody(kRowDocSheetClicked, doc, n[kDocSheetClicked]);
        replaceWithBody(kRowDocSheetDismissed, doc, n[kDocSheetDismissed]);
        replaceWithBody(kRowDocBuildOptions, doc, n[kDocPresentOptionsMenu]);
    }
    label(0);

    h.transferButtonItem = objc::class_getInstanceVariable(viewer, "_transferButtonItem");
    replaceCallingFirst(kRowViewerSetupTransfer, viewer, n[kMessageViewerSetupTransfer]);
    add(kRowViewerSaveGesture, viewer, "BL_handleSaveAttachmentsGesture:", "@:@");
    add(kRowViewerDidSelectPath, viewer, "finder:didSelectPath:", "@:@@");

    replaceTypeIdentifier(objc::objc_getClass(n[kTypeReporterClass]), n[kTypeReporterIdentifier]);
    label(0);
    setStartupHandles(h);
}

}  // namespace

void setHookBody(int row, HookBody body) {
    if (isHookRow(row)) bodies()[row] = std::move(body);
}

void setDefaultHookBody(int row, HookBody body) {
    if (isHookRow(row) && !bodies()[row]) bodies()[row] = std::move(body);
}

void installHooks(const StartupSettings& settings) {
    static std::once_flag once;
    // Concurrent callers wait until the first has finished, and the settings of later calls are
    // ignored.
    std::call_once(once, [&] {
        // Must come before install: a method called between the two steps would otherwise find no
        // body and fall back to its default.
        registerHookBodies();
        install(settings);
    });
}

Value adjustTypeIdentifier(const Value& result) {
    // Only an exact match is changed: "public.data" becomes "public.plain-text", while
    // "public.image" or a result that is not a string passes through untouched.
    if (result.isString() && result.str() == "public.data") return Value("public.plain-text");
    return result;
}

}  // namespace bl

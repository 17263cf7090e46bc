#include "startup/hook_table.h"

#include <array>
#include <bit>
#include <mutex>
#include <string>

#include "substrate/substrate.h"

namespace bl {

using objc::Args;
using objc::Class;
using objc::IMP;
using objc::Object;
using objc::SEL;
using objc::Value;

namespace {

StartupHandles& handles() {
    static StartupHandles h;
    return h;
}

// One slot per row; only replaced rows fill theirs.
std::array<IMP, kHookRowCount + 1>& slots() {
    static std::array<IMP, kHookRowCount + 1> s;
    return s;
}

std::array<HookBody, kHookRowCount + 1>& bodies() {
    static std::array<HookBody, kHookRowCount + 1> b;
    return b;
}

bool validRow(int row) { return row >= 1 && row <= kHookRowCount; }

Value runBody(int row, Object* self, SEL cmd, Args args) {
    const HookBody& body = bodies()[row];
    return body ? body(self, cmd, args) : Value();
}

// Labels the runtime journal with the row being installed, so that what the
// library changed can be listed row by row.
void label(int row) { objc::setJournalLabel(row ? "row " + std::to_string(row) : std::string()); }

void add(int row, Class* cls, const std::string& sel, const char* types) {
    label(row);
    objc::class_addMethod(cls, objc::sel_registerName(sel),
                          objc::makeIMP([row](Object* self, SEL cmd, Args args) { return runBody(row, self, cmd, args); }),
                          types);
}

// The previous implementation runs first, unchanged; then the body.
void replaceCallingFirst(int row, Class* cls, const std::string& sel) {
    label(row);
    MSHookMessageEx(cls, objc::sel_registerName(sel), objc::makeIMP([row](Object* self, SEL cmd, Args args) {
                        Value result = callSaved(row, self, cmd, args);
                        runBody(row, self, cmd, args);
                        return result;
                    }),
                    &slots()[row]);
}

// The body decides whether and how to call through; by default it does.
void replaceWithBody(int row, Class* cls, const std::string& sel) {
    label(row);
    MSHookMessageEx(cls, objc::sel_registerName(sel), objc::makeIMP([row](Object* self, SEL cmd, Args args) {
                        if (!bodies()[row]) return callSaved(row, self, cmd, args);
                        return runBody(row, self, cmd, args);
                    }),
                    &slots()[row]);
}

void replaceTypeIdentifier(Class* cls, const std::string& sel) {
    label(24);
    MSHookMessageEx(cls, objc::sel_registerName(sel), objc::makeIMP([](Object* self, SEL cmd, Args args) {
                        return adjustTypeIdentifier(callSaved(24, self, cmd, args));
                    }),
                    &slots()[24]);
}

void buildSaveActivity(Class* activity) {
    auto& h = handles();
    Class* cls = objc::objc_allocateClassPair(activity, "BLSaveActivity", 0);
    if (!cls) return;  // already taken by another image: leave it alone
    add(10, cls, "activityType", "@:");
    add(11, cls, "activityTitle", "@:");
    add(12, cls, "activityImage", "@:");
    add(13, cls, "canPerformWithActivityItems:", "@:@");
    add(14, cls, "performActivity", "@:");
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
    auto& h = handles();
    const auto& n = s.hostNames;

    // Step 1: the host names; the cloud client table was filled by start()
    // just before, since a bad service host must stop the installation.
    setStartupSettings(s);

    Class* compose = objc::objc_getClass(n[kComposeClass]);
    add(1, compose, "cloudController:didSelectItemsAtPaths:", "@:@@");
    add(2, compose, "cloudController:didSelectLink:", "@:@@");
    add(3, compose, "BL_showAttachmentOptions:", "@:@");
    add(4, compose, "BL_selectAttachmentOption:", "@:@");
    add(5, compose, "finder:didSelectItemsAtPaths:", "@:@@");
    add(6, compose, "finder:didSelectPath:", "@:@@");
    replaceCallingFirst(7, compose, "willRotateToInterfaceOrientation:duration:");
    replaceCallingFirst(8, compose, "viewDidAppear:");
    label(0);

    h.bodyFieldClass = objc::objc_getClass("MFComposeBodyField");
    h.bodyFieldDocument = objc::class_getInstanceVariable(h.bodyFieldClass, "_document");

    Class* viewer = objc::objc_getClass(n[kMessageViewerClass]);

    h.activityClass = objc::objc_getClass("UIActivity");
    if (h.activityClass) {
        replaceWithBody(9, viewer, n[kMessageViewerActivities]);
        buildSaveActivity(h.activityClass);
    } else {
        Class* sheet = objc::objc_getClass("UIActionSheet");
        replaceWithBody(15, sheet, n[kSheetAddButton]);
        replaceWithBody(16, sheet, n[kSheetSetCancelIndex]);
        replaceWithBody(17, sheet, n[kSheetSetDestructiveIndex]);
        Class* doc = objc::objc_getClass("UIDocumentInteractionController");
        h.optionsMenu = objc::class_getInstanceVariable(doc, "_optionsMenu");
        replaceWithBody(18, doc, n[kDocSheetClicked]);
        replaceWithBody(19, doc, n[kDocSheetDismissed]);
        replaceWithBody(20, doc, n[kDocPresentOptionsMenu]);
    }
    label(0);

    h.transferButtonItem = objc::class_getInstanceVariable(viewer, "_transferButtonItem");
    replaceCallingFirst(21, viewer, n[kMessageViewerSetupTransfer]);
    add(22, viewer, "BL_handleSaveAttachmentsGesture:", "@:@");
    add(23, viewer, "finder:didSelectPath:", "@:@@");

    replaceTypeIdentifier(objc::objc_getClass(n[kTypeReporterClass]), n[kTypeReporterIdentifier]);
    label(0);
}

}  // namespace

const StartupHandles& startupHandles() { return handles(); }

const IMP& savedImplementation(int row) {
    static const IMP none;
    return validRow(row) ? slots()[row] : none;
}

Value callSaved(int row, Object* self, SEL cmd, Args args) { return objc::callIMP(savedImplementation(row), self, cmd, args); }

void setHookBody(int row, HookBody body) {
    if (validRow(row)) bodies()[row] = std::move(body);
}

void setDefaultHookBody(int row, HookBody body) {
    if (validRow(row) && !bodies()[row]) bodies()[row] = std::move(body);
}

void installHooks(const StartupSettings& settings) {
    static std::once_flag once;
    std::call_once(once, [&] {
        registerHookBodies();
        install(settings);
    });
}

Value adjustTypeIdentifier(const Value& result) {
    if (result.isString() && result.str() == "public.data") return Value("public.plain-text");
    return result;
}

}  // namespace bl

#include "balloon/hint_balloon_view.h"
#include "cloud/cloud_classes.h"
#include "common/saved_implementations.h"
#include "compose/attach_control.h"
#include "compose/attachment_menu.h"
#include "startup/hook_table.h"
#include "transfer/insert_attachments.h"
#include "transfer/save_activity.h"
#include "transfer/save_attachments.h"

namespace bl {

namespace {

// The closure holds its own copy of the implementation, so the body outlives the temporary it was
// made from.
HookBody bodyOf(objc::IMP imp) {
    return [imp](objc::Object* self, objc::SEL cmd, objc::Args args) { return objc::callIMP(imp, self, cmd, args); };
}

// Rows whose previous implementation the table runs first get bodies that
// do only their own part.
const objc::IMP* runByTable() {
    // These replacements call through whatever pointer they get. With the real slot here, the
    // host's method would run twice, once from the table and once from the body.
    static const auto* none = new objc::IMP();
    return none;
}

// A replaced row whose body calls through the row's own saved slot.
void setReplacementBody(HookRow row, objc::IMP (*make)(const objc::IMP* previous)) {
    // The slot is still empty now, because bodies are registered before installation. Passing its
    // address lets the body find what installation stores later, and the slots are static, so the
    // address stays valid.
    setDefaultHookBody(row, bodyOf(make(&savedImplementation(row))));
}

}  // namespace

void registerHookBodies() {
    // The menu and the first-use hint look up HintBalloonView by name, so it must be registered
    // before an installed method can run.
    registerHintBalloonViewClass();
    registerResponderClass();
    registerCloudClasses();

    setDefaultHookBody(kRowCloudDidSelectItems, bodyOf(cloudControllerDidSelectItemsAtPathsIMP()));
    setDefaultHookBody(kRowCloudDidSelectLink, bodyOf(cloudControllerDidSelectLinkIMP()));
    setDefaultHookBody(kRowShowAttachmentOptions, bodyOf(showAttachmentOptionsIMP()));
    setDefaultHookBody(kRowSelectAttachmentOption, bodyOf(selectAttachmentOptionIMP()));
    setDefaultHookBody(kRowFinderDidSelectItems, bodyOf(finderDidSelectItemsAtPathsIMP()));
    setDefaultHookBody(kRowComposeDidSelectPath, bodyOf(composeDidSelectPathIMP()));
    setDefaultHookBody(kRowComposeWillRotate, bodyOf(composeWillRotateReplacement(runByTable())));
    setDefaultHookBody(kRowComposeViewDidAppear, bodyOf(composeViewDidAppearReplacement(runByTable())));

    setReplacementBody(kRowViewerActivities, offerActivitiesReplacement);
    setDefaultHookBody(kRowActivityType, bodyOf(activityTypeIMP()));
    setDefaultHookBody(kRowActivityTitle, bodyOf(activityTitleIMP()));
    setDefaultHookBody(kRowActivityImage, bodyOf(activityImageIMP()));
    setDefaultHookBody(kRowActivityCanPerform, bodyOf(canPerformWithActivityItemsIMP()));
    setDefaultHookBody(kRowActivityPerform, bodyOf(performActivityIMP()));

    setReplacementBody(kRowSheetAddButton, sheetAddButtonReplacement);
    // One factory serves both index setters, but each row passes its own slot, which keeps their
    // previous implementations apart.
    setReplacementBody(kRowSheetCancelIndex, sheetButtonIndexReplacement);
    setReplacementBody(kRowSheetDestructiveIndex, sheetButtonIndexReplacement);
    setReplacementBody(kRowDocSheetClicked, documentSheetClickedReplacement);
    setReplacementBody(kRowDocSheetDismissed, documentSheetDismissedReplacement);
    setReplacementBody(kRowDocBuildOptions, documentBuildOptionsReplacement);

    setDefaultHookBody(kRowViewerSetupTransfer, bodyOf(transferButtonSetupReplacement(runByTable())));
    setDefaultHookBody(kRowViewerSaveGesture, bodyOf(handleSaveAttachmentsGestureIMP()));
    setDefaultHookBody(kRowViewerDidSelectPath, bodyOf(messageViewerDidSelectPathIMP()));
}

}  // namespace bl

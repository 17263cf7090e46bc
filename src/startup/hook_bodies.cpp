#include "balloon/hint_balloon_view.h"
#include "cloud/cloud_classes.h"
#include "compose/attach_control.h"
#include "compose/attachment_menu.h"
#include "startup/hook_table.h"
#include "transfer/insert_attachments.h"
#include "transfer/save_activity.h"
#include "transfer/save_attachments.h"

namespace bl {

namespace {

HookBody bodyOf(objc::IMP imp) {
    return [imp](objc::Object* self, objc::SEL cmd, objc::Args args) { return objc::callIMP(imp, self, cmd, args); };
}

// Rows whose previous implementation the table runs first get bodies that
// do only their own part.
const objc::IMP* runByTable() {
    static const auto* none = new objc::IMP();
    return none;
}

}  // namespace

void registerHookBodies() {
    registerHintBalloonViewClass();
    registerResponderClass();
    registerCloudClasses();

    setDefaultHookBody(1, bodyOf(cloudControllerDidSelectItemsAtPathsIMP()));
    setDefaultHookBody(2, bodyOf(cloudControllerDidSelectLinkIMP()));
    setDefaultHookBody(3, bodyOf(showAttachmentOptionsIMP()));
    setDefaultHookBody(4, bodyOf(selectAttachmentOptionIMP()));
    setDefaultHookBody(5, bodyOf(finderDidSelectItemsAtPathsIMP()));
    setDefaultHookBody(6, bodyOf(composeDidSelectPathIMP()));
    setDefaultHookBody(7, bodyOf(composeWillRotateReplacement(runByTable())));
    setDefaultHookBody(8, bodyOf(composeViewDidAppearReplacement(runByTable())));

    setDefaultHookBody(9, bodyOf(offerActivitiesReplacement(&savedImplementation(9))));
    setDefaultHookBody(10, bodyOf(activityTypeIMP()));
    setDefaultHookBody(11, bodyOf(activityTitleIMP()));
    setDefaultHookBody(12, bodyOf(activityImageIMP()));
    setDefaultHookBody(13, bodyOf(canPerformWithActivityItemsIMP()));
    setDefaultHookBody(14, bodyOf(performActivityIMP()));

    setDefaultHookBody(15, bodyOf(sheetAddButtonReplacement(&savedImplementation(15))));
    setDefaultHookBody(16, bodyOf(sheetButtonIndexReplacement(&savedImplementation(16))));
    setDefaultHookBody(17, bodyOf(sheetButtonIndexReplacement(&savedImplementation(17))));
    setDefaultHookBody(18, bodyOf(documentSheetClickedReplacement(&savedImplementation(18))));
    setDefaultHookBody(19, bodyOf(documentSheetDismissedReplacement(&savedImplementation(19))));
    setDefaultHookBody(20, bodyOf(documentBuildOptionsReplacement(&savedImplementation(20))));

    setDefaultHookBody(21, bodyOf(transferButtonSetupReplacement(runByTable())));
    setDefaultHookBody(22, bodyOf(handleSaveAttachmentsGestureIMP()));
    setDefaultHookBody(23, bodyOf(messageViewerDidSelectPathIMP()));
}

}  // namespace bl

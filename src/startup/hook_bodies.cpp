#include "balloon/hint_balloon_view.h"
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
const objc::IMP kRunByTable;

}  // namespace

void registerHookBodies() {
    registerHintBalloonViewClass();
    registerResponderClass();

    setHookBody(1, bodyOf(cloudControllerDidSelectItemsAtPathsIMP()));
    setHookBody(2, bodyOf(cloudControllerDidSelectLinkIMP()));
    setHookBody(3, bodyOf(showAttachmentOptionsIMP()));
    setHookBody(4, bodyOf(selectAttachmentOptionIMP()));
    setHookBody(5, bodyOf(finderDidSelectItemsAtPathsIMP()));
    setHookBody(6, bodyOf(composeDidSelectPathIMP()));
    setHookBody(7, bodyOf(composeWillRotateReplacement(&kRunByTable)));
    setHookBody(8, bodyOf(composeViewDidAppearReplacement(&kRunByTable)));

    setHookBody(9, bodyOf(offerActivitiesReplacement(&savedImplementation(9))));
    setHookBody(10, bodyOf(activityTypeIMP()));
    setHookBody(11, bodyOf(activityTitleIMP()));
    setHookBody(12, bodyOf(activityImageIMP()));
    setHookBody(13, bodyOf(canPerformWithActivityItemsIMP()));
    setHookBody(14, bodyOf(performActivityIMP()));

    setHookBody(15, bodyOf(sheetAddButtonReplacement(&savedImplementation(15))));
    setHookBody(16, bodyOf(sheetButtonIndexReplacement(&savedImplementation(16))));
    setHookBody(17, bodyOf(sheetButtonIndexReplacement(&savedImplementation(17))));
    setHookBody(18, bodyOf(documentSheetClickedReplacement(&savedImplementation(18))));
    setHookBody(19, bodyOf(documentSheetDismissedReplacement(&savedImplementation(19))));
    setHookBody(20, bodyOf(documentBuildOptionsReplacement(&savedImplementation(20))));

    setHookBody(21, bodyOf(transferButtonSetupReplacement(&kRunByTable)));
    setHookBody(22, bodyOf(handleSaveAttachmentsGestureIMP()));
    setHookBody(23, bodyOf(messageViewerDidSelectPathIMP()));
}

}  // namespace bl

#pragma once
// The rows of the hook table, numbered in installation order. The number
// names a row wherever the library keeps something per row: its body and
// the implementation it replaced.

namespace bl {

enum HookRow : int {
    kRowCloudDidSelectItems = 1,     // compose: cloudController:didSelectItemsAtPaths:
    kRowCloudDidSelectLink = 2,      // compose: cloudController:didSelectLink:
    kRowShowAttachmentOptions = 3,   // compose: BL_showAttachmentOptions:
    kRowSelectAttachmentOption = 4,  // compose: BL_selectAttachmentOption:
    kRowFinderDidSelectItems = 5,    // compose: finder:didSelectItemsAtPaths:
    kRowComposeDidSelectPath = 6,    // compose: finder:didSelectPath:
    kRowComposeWillRotate = 7,       // compose: willRotateToInterfaceOrientation:duration: (replaced)
    kRowComposeViewDidAppear = 8,    // compose: viewDidAppear: (replaced)
    kRowViewerActivities = 9,        // viewer: its activities for a document (replaced)
    kRowActivityType = 10,           // BLSaveActivity methods
    kRowActivityTitle = 11,
    kRowActivityImage = 12,
    kRowActivityCanPerform = 13,
    kRowActivityPerform = 14,
    kRowSheetAddButton = 15,  // without UIActivity: UIActionSheet (replaced)
    kRowSheetCancelIndex = 16,
    kRowSheetDestructiveIndex = 17,
    kRowDocSheetClicked = 18,  // without UIActivity: UIDocumentInteractionController (replaced)
    kRowDocSheetDismissed = 19,
    kRowDocBuildOptions = 20,
    kRowViewerSetupTransfer = 21,  // viewer: the transfer button's setup (replaced)
    kRowViewerSaveGesture = 22,    // viewer: BL_handleSaveAttachmentsGesture:
    kRowViewerDidSelectPath = 23,  // viewer: finder:didSelectPath:
    kRowTypeIdentifier = 24,       // the type reporter's identifier (replaced)
};
constexpr int kHookRowCount = kRowTypeIdentifier;

constexpr bool isHookRow(int row) { return row >= 1 && row <= kHookRowCount; }

}  // namespace bl

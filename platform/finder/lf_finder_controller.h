#pragma once
// The file browser: a navigation controller with one screen per folder of
// the device, starting in "/var/mobile/Documents" with its parent folders
// below it on the stack. What the user does in it depends on how it was set
// up:
//   - `init`: picks files (a tap toggles a checkmark); "Done" reports the
//     paths in the order picked to the action delegate through
//     `finder:didSelectItemsAtPaths:`.
//   - `setSourcePath:` "" (with or without `initWithMode:`): chooses a
//     folder, folders only are listed; "Choose" reports the shown folder
//     through `finder:didSelectPath:`.
//   - `initWithMode:` 1 with a file as source path: chooses a folder and
//     the browser copies the file into it under a free name, then closes.
// "Cancel" closes without reporting. The delegate is not owned; it is told
// on the main thread and is expected to `dismiss` the browser.
#include <string>
#include <vector>

#include "foundation/result.h"
#include "uikit/controllers/ui_navigation_controller.h"

namespace uikit {
class UIBarButtonItem;
}

namespace finder {

using objc::Ref;
using objc::Value;

class LFFinderListController;

class LFFinderController : public uikit::UINavigationController {
public:
    enum class Task { PickFiles, ChooseFolder, SaveFile };
    static constexpr const char* kStartFolder = "/var/mobile/Documents";

    LFFinderController() = default;
    explicit LFFinderController(long mode) : mode_(mode) {}
    static Ref<LFFinderController> create(long mode = 0) { return objc::make<LFFinderController>(mode); }
    void initWithMode(long mode);

    long mode() const { return mode_; }
    std::string prompt() const { return prompt_; }
    void setPrompt(const std::string& prompt);
    // Nil until set; the empty string asks for a folder.
    Value sourcePath() const { return hasSource_ ? Value(sourcePath_) : Value(); }
    void setSourcePath(const Value& path);
    Value actionDelegate() const { return Value(delegate_.lock()); }
    void setActionDelegate(const Value& delegate);

    Task task() const;
    bool listsFiles() const { return task() == Task::PickFiles; }

    // Closes the browser, from its popover or from its modal presentation.
    void dismiss();

    // --- what the user does ---
    // The paths of the picked files, in the order picked.
    const std::vector<std::string>& selectedPaths() const { return selected_; }
    bool isSelected(const std::string& path) const;
    void toggleSelection(const std::string& path);
    void openFolder(const std::string& path, bool animated);
    // The Done or Choose item; reports, or saves the source file.
    void confirm(const Value& sender);
    void cancel(const Value& sender);
    // True while the source file is being copied.
    bool isSaving() const { return saving_; }
    // Where the last save put the source file.
    const std::string& savedPath() const { return savedPath_; }

    // --- reading the screen ---
    std::string currentFolder() const;
    LFFinderListController* topList() const;
    uikit::UIBarButtonItem* confirmItem() const { return confirmItem_.get(); }
    uikit::UIBarButtonItem* cancelItem() const { return cancelItem_.get(); }
    // The browser shown in the key window, topmost; none when there is none.
    static LFFinderController* shownBrowser();

    void loadView() override;

private:
    void refreshLists();
    void updateConfirmItem();
    void saveSourceInto(const std::string& folder);
    Ref<LFFinderListController> makeList(const std::string& folder);

    long mode_ = 0;
    std::string prompt_;
    std::string sourcePath_;
    bool hasSource_ = false;
    objc::WeakRef<objc::Object> delegate_;
    std::vector<std::string> selected_;
    Ref<uikit::UIBarButtonItem> confirmItem_, cancelItem_;
    bool saving_ = false;
    std::string savedPath_;
};

// Copies `source` into `folder` under its own name, or the first free one of
// "base_1.ext", "base_2.ext"... (the last extension only; "name_1" without
// one). Never overwrites. The destination path; a failure's what is the
// device path that failed and its code the errno, as the file client told.
foundation::Result<std::string> copyUnderFreeName(const std::string& source, const std::string& folder);

// Registers the browser's classes and its automation verbs.
void registerBrowserClasses();

}  // namespace finder

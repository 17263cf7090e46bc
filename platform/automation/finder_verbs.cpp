/*
 * Carries out the script verbs that drive the on-screen file browser and one that lists a folder's
 * contents. Picking and choosing first find the shown browser, clean up the path, walk to the
 * folder by tapping rows and the back button, and end with a tap on the confirm button. That walk
 * keeps no position of its own: after each tap the run loop settles and the browser is asked again
 * where it stands. Listing goes through LFClient instead and needs no browser on screen.
 */
#include "automation/finder_verbs.h"

#include <algorithm>

#include "finder/lf_client.h"
#include "finder/lf_finder_controller.h"
#include "finder/lf_finder_list_controller.h"
#include "foundation/error.h"
#include "foundation/path_utils.h"
#include "foundation/run_loop.h"
#include "automation/script.h"
#include "uikit/bars/ui_bars.h"
#include "uikit/tables/ui_table_view.h"

namespace automation {

using namespace uikit;
using foundation::Failure;
using foundation::Result;

using finder::LFFinderController;
using finder::LFFinderListController;

namespace {

// An absolute device path without "." or "..", repeated or trailing
// slashes; empty when the text is no such path.
std::string normalized(const std::string& path) {
    // Empty is the error value here, so callers must test for it; the root comes back as "/" and
    // never as empty.
    if (path.empty() || path[0] != '/') return {};
    std::string out;
    std::size_t i = 0;
    // Rebuilds the path part by part, dropping empty parts: "/a//b/" gives "", "a", "", "b" and
    // becomes "/a/b". The result is compared as plain text with the browser's current folder, so a
    // stray slash would keep the two from ever matching.
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "." || part == "..") return {};
        if (!part.empty()) out += "/" + part;
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

// True only for a path strictly inside the folder; a folder is not below itself. The slash test
// keeps "/a/bc" from counting as below "/a/b", and the root needs its own case because it already
// ends in the slash.
bool isBelow(const std::string& folder, const std::string& path) {
    if (folder == "/") return path.size() > 1;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Lets the transitions that a tap started come to their end.
void settle() { foundation::RunLoop::main().runUntilIdle(60); }

Result<LFFinderController*> shownBrowser() {
    LFFinderController* browser = LFFinderController::shownBrowser();
    if (!browser) return Failure{"no file browser on screen"};
    return browser;
}

// Taps the row of `name` in the folder on top, scrolled into view first.
Result<void> tapEntry(LFFinderController* browser, const std::string& name) {
    // Asked for afresh on each call, since an earlier tap may have put another folder on top.
    LFFinderListController* list = browser->topList();
    if (!list) return Failure{"the file browser shows no folder"};
    long row = list->rowForName(name);
    if (row < 0) return Failure{"\"" + name + "\" is not in " + list->folder()};
    UITableView* table = list->tableView();
    auto path = NSIndexPath::create(row, 0);
    // Scrolls without animation and lays out at once, because the table has a cell only for rows
    // it currently shows.
    table->scrollToRowAtIndexPathAtScrollPositionAnimated(path.get(), 0, false);
    table->layoutIfNeeded();
    UITableViewCell* cell = table->cellForRowAtIndexPath(path.get());
    if (!cell) return Failure{"the row of \"" + name + "\" is not on screen"};
    Result<void> r = tapView(cell);
    // Settles even when the tap failed, so the caller reads the browser's state only after
    // transitions have run.
    settle();
    return r;
}

// Opens `folder` in the browser the way a user does: back up to a folder
// that holds it, then down through its rows.
Result<void> openFolder(LFFinderController* browser, const std::string& folder) {
    // Holds a reference while taps and the run loop run, as the browser is used again after each
    // of them.
    Ref<LFFinderController> keep(browser);
    for (;;) {
        std::string current = browser->currentFolder();
        if (current == folder) return {};
        if (isBelow(current, folder)) {
            // Picks the next folder down. From "/a" towards "/a/b/c", start is 3 and end is 4,
            // giving "b"; from "/a/b" no further slash is found and the rest, "c", is taken. At
            // the root the name starts at 1, as there is no extra separator to skip.
            std::size_t start = current == "/" ? 1 : current.size() + 1;
            std::size_t end = folder.find('/', start);
            std::string name = folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
            LFFinderListController* list = browser->topList();
            long row = list ? list->rowForName(name) : -1;
            // The row number also indexes entries(). A file of that name is refused here, before
            // any tap.
            if (row < 0 || !list->entries()[static_cast<std::size_t>(row)]->isDir())
                return Failure{"no folder \"" + name + "\" in " + current};
            FOUNDATION_TRY(tapEntry(browser, name));
        } else {
            // The target lies elsewhere, so go up one level and look again: from "/a/x" to "/a/b"
            // this goes back to "/a", then down.
            UIView* back = browser->navigationBar()->backButton();
            if (!back) return Failure{folder + " is not among the browser's folders"};
            FOUNDATION_TRY(tapView(back));
            settle();
        }
        // The loop has no other bound, so a tap that changes nothing must end it.
        if (browser->currentFolder() == current) return Failure{"the file browser did not leave " + current};
    }
}

Result<void> tapConfirm(LFFinderController* browser) {
    UIBarButtonItem* item = browser->confirmItem();
    if (!item || !item->view())
        return Failure{"the file browser shows no " + std::string(item ? item->displayTitle() : "Done") + " button"};
    if (!item->isEnabled()) return Failure{item->displayTitle() + " is not enabled"};
    Result<void> r = tapView(item->view());
    settle();
    return r;
}

}  // namespace

// Works through the paths in order and confirms only after the last. A failure midway returns at
// once and leaves the files ticked so far as they are. A path given twice is tapped once, as the
// second finds it selected.
Result<void> pickFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return Failure{"missing file paths"};
    LFFinderController* browser = FOUNDATION_TRY(shownBrowser());
    if (!browser->listsFiles()) return Failure{"the file browser on screen chooses a folder, not files"};
    Ref<LFFinderController> keep(browser);
    for (auto& given : paths) {
        std::string path = normalized(given);
        // The root is refused because it has no file name to look for.
        if (path.empty() || path == "/") return Failure{"not an absolute file path: " + given};
        FOUNDATION_TRY(openFolder(browser, foundation::deletingLastPathComponent(path)));
        std::string name = foundation::lastPathComponent(path);
        LFFinderListController* list = browser->topList();
        long row = list ? list->rowForName(name) : -1;
        if (row < 0) return Failure{"\"" + name + "\" is not in " + browser->currentFolder()};
        if (list->entries()[static_cast<std::size_t>(row)]->isDir()) return Failure{path + " is a folder"};
        // Tapping a ticked file would untick it.
        if (browser->isSelected(path)) continue;
        FOUNDATION_TRY(tapEntry(browser, name));
        if (!browser->isSelected(path)) return Failure{"tapping \"" + name + "\" did not select it"};
    }
    return tapConfirm(browser);
}

// Unlike picking files, this accepts "/", which is a folder that can be chosen.
Result<void> chooseFolder(const std::string& given) {
    LFFinderController* browser = FOUNDATION_TRY(shownBrowser());
    if (browser->listsFiles()) return Failure{"the file browser on screen picks files, not a folder"};
    std::string path = normalized(given);
    if (path.empty()) return Failure{"not an absolute folder path: " + given};
    Ref<LFFinderController> keep(browser);
    FOUNDATION_TRY(openFolder(browser, path));
    return tapConfirm(browser);
}

Result<std::string> listFiles(const std::string& given) {
    std::string path = normalized(given);
    if (path.empty()) return Failure{"not an absolute folder path: " + given};
    Ref<objc::Object> error;
    auto names = finder::LFClient::contentsOfDirectoryAtPathError(path, &error);
    if (!names) {
        auto* e = dynamic_cast<foundation::NSError*>(error.get());
        return Failure{"cannot list " + path + ": " + (e ? e->localizedDescription() : std::string("unknown error"))};
    }
    // Sorted by byte value, so the output does not depend on the order of the directory, and "B"
    // comes before "a".
    std::vector<std::string> sorted;
    for (auto& v : names->items()) sorted.push_back(v.str());
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (auto& name : sorted) {
        auto attrs = finder::LFClient::attributesOfItemAtPathError(foundation::appendingPathComponent(path, name),
                                                                   nullptr);
        // An entry whose attributes cannot be read is still listed, with 0 for both numbers,
        // rather than failing the whole listing.
        unsigned long long size = attrs ? attrs->objectForKey("NSFileSize").toUInt() : 0;
        unsigned long long links = attrs ? attrs->objectForKey("NSFileReferenceCount").toUInt() : 0;
        out += name + "\t" + std::to_string(size) + "\t" + std::to_string(links) + "\n";
    }
    return out;
}

// The two verbs that take one path count their arguments themselves, since an unquoted path with
// spaces arrives as several tokens; an empty list for picking is refused by pickFiles.
void registerFinderVerbs() {
    using Args = std::vector<Token>;
    using Ctx = Script::Context;
    Script::registerVerb("pick files",
                         [](const Args& a, Ctx&) {
                             std::vector<std::string> paths;
                             for (auto& t : a) paths.push_back(t.text);
                             return pickFiles(paths);
                         },
                         {"PATH...", "in the file browser, ticks each file in its folder, then taps Done"});
    Script::registerVerb("choose folder",
                         [](const Args& a, Ctx&) -> Result<void> {
                             if (a.size() != 1)
                                 return Failure{a.empty() ? "missing folder path"
                                                          : "choose folder takes one path (quote one with spaces)"};
                             return chooseFolder(a[0].text);
                         },
                         {"PATH", "in the file browser, opens the folder and taps Choose"});
    Script::registerVerb("print files",
                         [](const Args& a, Ctx& c) -> Result<void> {
                             if (a.size() != 1)
                                 return Failure{a.empty() ? "missing folder path"
                                                          : "print files takes one path (quote one with spaces)"};
                             // A failed listing returns here, leaving the previous lastPrint in
                             // place and printing nothing.
                             c.lastPrint = FOUNDATION_TRY(listFiles(a[0].text));
                             c.out << c.lastPrint;
                             return {};
                         },
                         {"PATH", "prints the folder's entries: name, size, links", false});
}

}  // namespace automation

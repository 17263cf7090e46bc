/*
 * Lets a script drive the mail host's screens by named verbs and finders, and fills a new device's
 * Documents folder with sample files. registerMailVerbs hands the functions above it to the script
 * engine, which then calls them by name. They carry no record of the current message from one verb
 * to the next: what is on screen is the link, looked up anew from the shared application's inbox.
 * So "open message" has to come before "share attachment", and that before "tap activity". Verbs
 * that change the screen run the main run loop until idle before they return, so the next one
 * meets a settled screen. writeDeviceFixtures stands apart and touches only files under the root
 * it is given.
 */
#include "brimlet/mail_verbs.h"

#include <filesystem>
#include <fstream>

#include "brimlet/sample_movie.h"
#include "foundation/collections.h"
#include "foundation/run_loop.h"
#include "host/compose_view_controller.h"
#include "host/mail_application.h"
#include "host/mailbox.h"
#include "host/message_view_controller.h"
#include "host/sample_files.h"
#include "automation/automation.h"
#include "uikit/alerts/ui_activity.h"
#include "uikit/alerts/ui_alerts.h"
#include "automation/script.h"
#include "automation/verb_args.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controllers/ui_navigation_controller.h"
#include "uikit/graphics/ui_image.h"
#include "uikit/views/ui_view.h"

namespace brimlet {

namespace {

namespace fs = std::filesystem;
using automation::Script;
using Args = std::vector<automation::Token>;
using Ctx = Script::Context;
using foundation::Failure;
using foundation::Result;

// The compose screen counts as shown only while it is on top of a navigation controller that the
// inbox presents. With no inbox, nothing presented or another screen on top the result is null,
// since dynamic_cast turns both a null and a wrong type into null.
host::ComposeViewController* shownCompose() {
    auto* inbox = host::MailApplication::shared().inbox();
    if (!inbox) return nullptr;
    auto* nav = dynamic_cast<uikit::UINavigationController*>(inbox->presentedViewController());
    return nav ? dynamic_cast<host::ComposeViewController*>(nav->topViewController()) : nullptr;
}

// A received message is looked for on top of the inbox's own stack, not among presented screens as
// compose is. A screen pushed over the message therefore hides it from the verbs that need it.
host::MessageViewController* shownMessage() {
    auto* inbox = host::MailApplication::shared().inbox();
    return inbox ? dynamic_cast<host::MessageViewController*>(inbox->topViewController()) : nullptr;
}

// The attach control: the compose bar's "+" item on an iPad, its tappable
// title elsewhere.
uikit::UIView* findAttachControl() {
    auto* compose = shownCompose();
    if (!compose) return nullptr;
    // The item is known by the selector it sends, not by its place in the bar, so other items may
    // come before it. Without such an item the search goes on to the title below.
    objc::Value items = objc::send(objc::send(compose, "navigationItem"), "leftBarButtonItems");
    if (auto* list = items.as<foundation::NSArray>())
        for (const auto& item : list->items())
            if (objc::send(item, "action").sel() == objc::sel_registerName("BL_showAttachmentOptions:"))
                return objc::send(item, "view").as<uikit::UIView>();
    objc::Value bar = objc::send(objc::send(compose, "navigationController"), "navigationBar");
    // The title view is read straight from the bar's instance variable, so this depends on that
    // variable's name.
    objc::Ivar title = objc::class_getInstanceVariable(objc::objc_getClass("UINavigationBar"), "_titleView");
    auto* view = bar.isNil() ? nullptr : objc::object_getIvar(bar.object(), title).as<uikit::UIView>();
    // A title without a gesture recognizer cannot be tapped and is reported as no control at all.
    return view && !view->gestureRecognizers().empty() ? view : nullptr;
}

uikit::UIView* findTransferButton() {
    auto* viewer = shownMessage();
    if (!viewer) return nullptr;
    // The variable is looked up on the viewer's class at run time, so the name here must stay that
    // of the variable holding the button item.
    objc::Ivar iv = objc::class_getInstanceVariable(viewer->isa(), "_transferButtonItem");
    return objc::send(objc::object_getIvar(viewer, iv), "view").as<uikit::UIView>();
}

// "1 and 2", "1 to 5": the numbers of the inbox's messages.
std::string messageNumbers() {
    const std::size_t n = host::inboxMessages().size();
    // None and one are settled here, so the phrase below is built only from two messages on: 2
    // gives "1 and 2", 3 gives "1 to 3".
    if (n <= 1) return n ? "1" : "none";
    return "1" + std::string(n == 2 ? " and " : " to ") + std::to_string(n);
}

// As a tap on the message's row of the inbox opens it.
Result<void> openMessage(const Args& a, Ctx& ctx) {
    if (a.size() != 1) return Failure{"open message takes a message number"};
    const auto count = static_cast<long>(host::inboxMessages().size());
    // The number must lie between 1 and the count taken just above; anything else ends in a
    // failure that tells the user which numbers exist.
    const auto number = automation::wholeNumber(a[0].text, 1, count);
    if (!number) return Failure{"there is no message " + a[0].text + " (the mailbox holds " + messageNumbers() + ")"};
    const long n = *number;
    auto viewer = host::MailApplication::shared().openMessage(static_cast<std::size_t>(n), true);
    if (!viewer) return Failure{"launch the host first"};
    // The screen has to settle first, as the line printed next asks the viewer for its
    // attachments.
    foundation::RunLoop::main().runUntilIdle();
    ctx.out << "message " << n << " on screen with " << viewer->messageViewingContext()->attachments()->count()
            << " attachments\n";
    return {};
}

// The shown message offers attachment N to other applications: the activity
// list where the system has activities, else the document's options sheet.
Result<void> shareAttachment(const Args& a, Ctx& ctx) {
    // The shown message is checked before the arguments, so without one the user hears of that
    // first, even if the number is wrong too.
    auto* viewer = shownMessage();
    if (!viewer) return Failure{"no message is shown"};
    if (a.size() != 1) return Failure{"share attachment takes an attachment number"};
    auto list = viewer->messageViewingContext()->attachments();
    const auto number = automation::wholeNumber(a[0].text, 1, static_cast<long>(list->count()));
    if (!number) return Failure{"the message has no attachment " + a[0].text};
    const long n = *number;
    // Users count attachments from 1 and the list from 0: attachment 1 is index 0, and the range
    // check above keeps n - 1 from going below that.
    objc::Value wrapper = objc::send(list->objectAtIndex(static_cast<std::size_t>(n - 1)),
                                     "fileWrapperForcingDownload:", true);
    std::string path = objc::send(wrapper, "path").str();
    // A wrapper that gives no path of its own is passed to the media controller's class method,
    // which is asked for one instead.
    if (path.empty()) path = objc::sendClass("MediaViewController", "pathToAttachment:", wrapper).str();
    auto doc = uikit::UIDocumentInteractionController::create(objc::sendClass("NSURL", "fileURLWithPath:", path));
    static std::vector<objc::Ref<objc::Object>> keep;  // the host keeps its document controllers while they are shown
    // This reference outlasts the local one, so the controller is still alive when a later verb
    // picks something it offered.
    keep.push_back(objc::Ref<objc::Object>(doc.get()));
    if (objc::objc_getClass("UIActivity")) {
        objc::Value activities = objc::send(viewer, "activitiesForDocumentInteractionController:", doc);
        auto sheet = objc::make<uikit::UIActivityViewController>();
        sheet->initWithActivityItemsApplicationActivities(
            objc::Value(foundation::NSArray::create({objc::send(doc, "URL")})), activities);
        objc::send(viewer, "presentViewController:animated:completion:", sheet, true, nullptr);
        foundation::RunLoop::main().runUntilIdle();
        // The titles are gathered only after the run loop has gone idle. They are joined by
        // commas, as in "A, B", and go both to the output and to lastPrint.
        std::string titles;
        for (const auto& t : sheet->activityTitles()) titles += (titles.empty() ? "" : ", ") + t;
        ctx.out << "activities: " << titles << "\n";
        ctx.lastPrint = titles;
    } else {
        uikit::UIView* anchor = viewer->view();
        objc::send(doc, "presentOptionsMenuFromRect:inView:animated:", anchor->bounds(), anchor, true);
        foundation::RunLoop::main().runUntilIdle();
        std::string titles;
        // Without a menu the list stays empty, and the verb still succeeds, printing "options: "
        // with nothing after it.
        if (auto* menu = doc->optionsMenu())
            for (const auto& t : menu->buttonTitles()) titles += (titles.empty() ? "" : ", ") + t;
        ctx.out << "options: " << titles << "\n";
        ctx.lastPrint = titles;
    }
    return {};
}

Result<void> tapActivity(const Args& a, Ctx&) {
    if (a.size() != 1) return Failure{"tap activity takes a title"};
    auto* viewer = shownMessage();
    auto* inbox = host::MailApplication::shared().inbox();
    // The list may be found as presented by the inbox or by the message viewer, from which "share
    // attachment" presents it, so both are asked, the inbox first.
    auto* sheet = inbox ? dynamic_cast<uikit::UIActivityViewController*>(inbox->presentedViewController()) : nullptr;
    if (!sheet && viewer) sheet = dynamic_cast<uikit::UIActivityViewController*>(viewer->presentedViewController());
    if (!sheet) return Failure{"no activity list is shown"};
    // The pick reports whether it found the title, so a misspelt one fails here before the run
    // loop is run.
    if (!sheet->pickActivity(a[0].text)) return Failure{"no activity titled \"" + a[0].text + "\""};
    foundation::RunLoop::main().runUntilIdle();
    return {};
}

// Asks the web document for its body's innerHTML, so what is printed and kept in lastPrint is
// markup, not plain text.
Result<void> printBody(const Args&, Ctx& ctx) {
    auto* compose = shownCompose();
    if (!compose) return Failure{"no compose screen is shown"};
    objc::Value body = objc::send(compose->bodyField()->document(), "body");
    std::string html = objc::send(body, "innerHTML").str();
    ctx.out << html << "\n";
    ctx.lastPrint = html;
    return {};
}

// Makes missing parent folders first, then replaces the file's content. Folders that exist already
// are no error to create_directories.
Result<void> writeFile(const fs::path& p, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec) return Failure{"cannot make " + p.parent_path().string(), ec.message(), ec.value()};
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    // Closing comes before the check because short content can sit in the stream's buffer until
    // then: a full disk may show only when close flushes it.
    out.close();
    if (!out) return Failure{"cannot write " + p.string()};
    return {};
}

}  // namespace

// Has to run before a script uses these names. A finder returns the view it found or null, while a
// verb returns a Result whose failure text is meant for the user.
void registerMailVerbs() {
    automation::registerFinder("attach", findAttachControl);
    automation::registerFinder("transfer", findTransferButton);
    Script::registerVerb("open message", openMessage, {"N", "opens the received message N of the inbox"});
    Script::registerVerb("print body", printBody, {{}, "prints the body of the compose screen", false});
    Script::registerVerb("share attachment", shareAttachment,
                         {"N", "offers attachment N of the shown message to other applications"});
    Script::registerVerb("tap activity", tapActivity, {"\"TITLE\"", "taps that activity of the activity list shown"});
}

Result<void> writeDeviceFixtures(const std::string& root) {
    fs::path docs = fs::path(root) / "var/mobile/Documents";
    std::error_code ec;
    // Makes Documents on the way to "Saved", which itself is left empty.
    fs::create_directories(docs / "Saved", ec);
    if (ec) return Failure{"cannot make " + (docs / "Saved").string(), ec.message(), ec.value()};
    FOUNDATION_TRY(writeFile(docs / "notes.txt", "Things to bring: charger, umbrella.\n"));
    FOUNDATION_TRY(writeFile(docs / "Report.pdf", host::samplePDF()));
    FOUNDATION_TRY(writeFile(docs / "picture.jpg", host::sampleJPEG()));
    // This name and the next differ only in the case of the extension, so both survive only on a
    // file system that tells case apart.
    FOUNDATION_TRY(writeFile(docs / "page.HTML", "<p>Pasted <b>as HTML</b></p>"));
    FOUNDATION_TRY(writeFile(docs / "page.html", "<html><body><p>Attached as a file</p></body></html>"));
    // Under the root this is the place that kSampleMoviePath names on the device, so the two have
    // to change together.
    return writeSampleMovie((docs / "Holiday.mov").string());
}

}  // namespace brimlet

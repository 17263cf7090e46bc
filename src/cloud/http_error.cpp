/*
 * Builds the alert for a failed request and shows it, plain or with one extra button. Both public
 * functions go through errorAlert, which asserts the main thread. The offering variant hangs a
 * delegate on the alert that waits for the extra button's index and then runs the caller's
 * function.
 */
#include "cloud/http_error.h"

#include <optional>
#include <vector>

#include "cloud/cloud_words.h"
#include "foundation/main_thread.h"
#include "foundation/run_loop.h"
#include "foundation/text_encoding.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_alerts.h"

namespace bl {

namespace {

// The alert's delegate when it offers a choice; the alert keeps it.
class BLAlertChoice : public objc::NSObject {
public:
    void alertViewClickedButtonAtIndex(const objc::Value&, long index) {
        if (index == button && choose) {
            // Moved out and cleared before the call, so a second click finds nothing to run, and
            // the function outlives the delegate should the call release it.
            auto run = std::move(choose);
            choose = nullptr;
            run();
        }
    }
    long button = -1;
    std::function<void()> choose;

    static void registerOnce() {
        static const bool done = [] {
            objc::ClassBuilder<BLAlertChoice>("BLAlertChoice", "NSObject")
                .method<&BLAlertChoice::alertViewClickedButtonAtIndex>("alertView:clickedButtonAtIndex:");
            return true;
        }();
        (void)done;
    }
};

// One bad sequence rejects the whole body: "ok" followed by byte 0xFF decodes to U+FFFD with an
// advance of one, so the result is none and errorAlert shows an empty message.
std::optional<std::string> utf8Text(std::string_view body) {
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t at = i;
        // A real U+FFFD is three bytes; the decoder's stand-in for a bad
        // sequence advances by one.
        if (foundation::nextCodePoint(body, i) == 0xFFFD && i - at != 3) return std::nullopt;
    }
    return std::string(body);
}

objc::Ref<uikit::UIAlertView> errorAlert(long status, std::string_view body) {
    foundation::assertMainThread("showHTTPError");
    return uikit::UIAlertView::create("HTTP " + std::to_string(status), utf8Text(body).value_or(""), objc::Value(),
                                      localizedWord(WordSource::UIKit, "Cancel"));
}

}  // namespace

void showHTTPError(long status, std::string_view body) { errorAlert(status, body)->show(); }

void showHTTPErrorOffering(long status, std::string_view body, const std::string& buttonTitle,
                           std::function<void()> choose) {
    BLAlertChoice::registerOnce();
    objc::Ref<uikit::UIAlertView> alert = errorAlert(status, body);
    auto delegate = objc::make<BLAlertChoice>();
    delegate->button = alert->addButtonWithTitle(buttonTitle);
    delegate->choose = std::move(choose);
    alert->setDelegate(objc::Value(delegate));
    static const char kChoiceKey = 0;
    // Ties the delegate's lifetime to the alert's, since the local reference ends with this
    // function. Just the key's address matters.
    objc::objc_setAssociatedObject(alert.get(), &kChoiceKey, objc::Value(delegate));
    alert->show();
}

}  // namespace bl

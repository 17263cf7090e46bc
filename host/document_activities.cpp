/*
 * Offers Copy and Print activities for the file of a document controller. documentActivitiesFor
 * reads the file's path from the controller and makes both activities with it; performing one
 * changes a state shared by the whole process, which pasteboardData and printQueue read back under
 * the same mutex. registerDocumentActivityClass must have run first, or no activities are offered.
 */
#include "host/document_activities.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "foundation/device.h"
#include "objc/class_builder.h"
#include "uikit/alerts/ui_activity.h"

namespace host {

namespace {

struct SharedState {
    std::mutex mutex;
    objc::Ref<foundation::NSData> pasteboard;
    std::vector<std::string> printed;
};
SharedState& shared() {
    // Never destroyed, so activities can still use it while the process is exiting.
    static auto* s = new SharedState();  // lives for the process
    return *s;
}

// One activity of the host, working on the file of the document it was
// made for.
class MFDocumentActivity : public uikit::UIActivity {
public:
    enum Kind { Copy, Print };
    MFDocumentActivity() = default;
    MFDocumentActivity(Kind kind, std::string documentPath) : kind_(kind), path_(std::move(documentPath)) {}

    std::string activityType() override {
        return kind_ == Copy ? "com.apple.mobilemail.copy" : "com.apple.mobilemail.print";
    }
    std::string activityTitle() override { return kind_ == Copy ? "Copy" : "Print"; }
    // The items passed in play no part; only an activity without a path is refused.
    bool canPerformWithActivityItems(const objc::Value&) override { return !path_.empty(); }
    void performActivity() override {
        bool done = kind_ == Copy ? copy() : print();
        // Reported on failure too, so the system learns that the activity has ended either way.
        activityDidFinish(done);
    }

private:
    bool copy() {
        auto real = foundation::Device::realPath(path_);
        if (!real) return false;
        std::ifstream in(*real, std::ios::binary);
        if (!in) return false;
        auto data = foundation::NSData::create(std::string(std::istreambuf_iterator<char>(in), {}));
        // Locked only after the file has been read, so slow reading does not hold up others. A
        // failure above returns earlier and leaves the previous pasteboard in place.
        std::lock_guard<std::mutex> g(shared().mutex);
        shared().pasteboard = data;
        return true;
    }
    bool print() {
        std::lock_guard<std::mutex> g(shared().mutex);
        // Queues the device path as given, not the real path that copy() resolves.
        shared().printed.push_back(path_);
        return true;
    }

    Kind kind_ = Copy;
    std::string path_;
};

}  // namespace

objc::Value documentActivitiesFor(const objc::Value& documentController) {
    // The class is absent when the system has no UIActivity to build on, and the caller then gets
    // nil.
    if (documentController.isNil() || !objc::objc_getClass("MFDocumentActivity")) return {};
    std::string path = objc::send(objc::send(documentController, "URL"), "path").str();
    return objc::Value(foundation::NSArray::create({
        objc::Value(objc::make<MFDocumentActivity>(MFDocumentActivity::Copy, path)),
        objc::Value(objc::make<MFDocumentActivity>(MFDocumentActivity::Print, path)),
    }));
}

objc::Ref<foundation::NSData> pasteboardData() {
    std::lock_guard<std::mutex> g(shared().mutex);
    return shared().pasteboard;
}

std::vector<std::string> printQueue() {
    std::lock_guard<std::mutex> g(shared().mutex);
    // Returns a copy made under the lock, so the caller can go through it while more is queued.
    return shared().printed;
}

void registerDocumentActivityClass() {
    // Only where the system has activities to build on.
    if (!objc::objc_getClass("UIActivity")) return;
    // Registers once per process however often this is called. The early return above comes before
    // this static is set, so a call made too soon does not use up that one chance.
    static const bool done = [] {
        objc::ClassBuilder<MFDocumentActivity>("MFDocumentActivity", "UIActivity");
        return true;
    }();
    (void)done;
}

}  // namespace host

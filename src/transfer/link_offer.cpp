#include "transfer/link_offer.h"

#include <atomic>
#include <deque>
#include <filesystem>

#include "cloud/cloud_words.h"
#include "finder/lf_finder_entry.h"
#include "foundation/device.h"
#include "objc/class_builder.h"
#include "startup/settings.h"
#include "transfer/send_as_link.h"
#include "uikit/alerts/ui_alerts.h"

namespace bl {

namespace {

std::atomic<std::uint64_t>& limit() {
    static std::atomic<std::uint64_t> bytes{StartupSettings::kDefaultLinkOfferLimit};
    return bytes;
}

const char kRunningKey = 0;  // its address is the associated-value key

// The held items of a compose controller still to be offered, and the sheet
// of the one offered now. The compose controller keeps it while it runs.
class BLLinkOfferSheet : public objc::NSObject {
public:
    objc::WeakRef<objc::Object> compose;
    struct Entry {
        HeldItem item;
        LinkOffers::Attach attach;
    };
    std::deque<Entry> queue;
    LinkAccounts accounts;
    bool busy = false;

    static void registerOnce() {
        static const bool done = [] {
            objc::ClassBuilder<BLLinkOfferSheet>("BLLinkOfferSheet", "NSObject")
                .method<&BLLinkOfferSheet::actionSheetDidDismissWithButtonIndex>(
                    "actionSheet:didDismissWithButtonIndex:");
            return true;
        }();
        (void)done;
    }

    // Offers the first item of the queue unless one is on offer already.
    void next() {
        auto composeController = compose.lock();
        if (busy) return;
        if (queue.empty() || !composeController) {
            if (composeController) objc::objc_setAssociatedObject(composeController.get(), &kRunningKey, objc::Value());
            return;
        }
        busy = true;
        const HeldItem& item = queue.front().item;
        auto sheet = uikit::UIActionSheet::create(item.name + " (" + finder::formatFileSize(item.size) + ")",
                                                  objc::Value(static_cast<objc::Object*>(this)),
                                                  localizedWord(WordSource::UIKit, "Cancel"), "", buttonTitles());
        sheet->showInView(nullptr);
    }

    void actionSheetDidDismissWithButtonIndex(const objc::Value& sheetValue, long index) {
        objc::Ref<BLLinkOfferSheet> keep(this);
        auto* sheet = sheetValue.as<uikit::UIActionSheet>();
        if (!sheet || queue.empty()) return;
        Entry entry = std::move(queue.front());
        const HeldItem& item = entry.item;
        queue.pop_front();
        auto composeController = compose.lock();
        // The buttons: Attach, then one per account, then Cancel.
        const long account = index - 1;
        if (!composeController || index < 0 || index == sheet->cancelButtonIndex()) {
            done();
        } else if (index == 0) {
            entry.attach(composeController.get(), item);
            done();
        } else if (account < static_cast<long>(accounts.accounts.size())) {
            sendAsLink(composeController.get(), item, accounts, accounts.accounts[static_cast<std::size_t>(account)],
                       [keep] { keep->done(); });
        } else {
            done();
        }
    }

private:
    std::vector<std::string> buttonTitles() const {
        std::vector<std::string> titles{"Attach"};
        for (const auto& a : accounts.accounts) titles.push_back(a.title);
        return titles;
    }
    void done() {
        busy = false;
        next();
    }
};

}  // namespace

std::uint64_t linkOfferLimit() { return limit().load(std::memory_order_relaxed); }

void setLinkOfferLimit(std::uint64_t bytes) { limit().store(bytes, std::memory_order_relaxed); }

LinkOffers::LinkOffers(objc::Object* composeController, Attach attach)
    : composeController_(composeController), attach_(attach) {}

bool LinkOffers::canHold(std::uint64_t size) {
    const std::uint64_t most = linkOfferLimit();
    if (most == 0 || size <= most) return false;
    // Reading the configuration waits until an item is big enough to need it.
    if (accounts_ < 0) accounts_ = static_cast<int>(loadLinkAccounts().accounts.size());
    return accounts_ > 0;
}

bool LinkOffers::hold(const std::string& devicePath, const std::string& name, const objc::Value& range) {
    if (linkOfferLimit() == 0) return false;
    auto real = foundation::Device::realPath(devicePath);
    if (!real) return false;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*real, ec);
    if (ec || !canHold(size)) return false;
    held_.push_back({devicePath, name, size, objc::send(range, "cloneRange"), objc::Value()});
    return true;
}

bool LinkOffers::holdBytes(const objc::Value& bytes, const std::string& name, const objc::Value& range) {
    auto* data = bytes.as<foundation::NSData>();
    if (!data || !canHold(data->bytes().size())) return false;
    held_.push_back({"", name, data->bytes().size(), objc::send(range, "cloneRange"), bytes});
    return true;
}

void LinkOffers::offer() {
    if (held_.empty()) return;
    BLLinkOfferSheet::registerOnce();
    objc::Value running = objc::objc_getAssociatedObject(composeController_, &kRunningKey);
    objc::Ref<BLLinkOfferSheet> offers(running.as<BLLinkOfferSheet>());
    if (!offers) {
        offers = objc::make<BLLinkOfferSheet>();
        offers->compose = composeController_;
        objc::objc_setAssociatedObject(composeController_, &kRunningKey, objc::Value(offers));
    }
    offers->accounts = loadLinkAccounts();
    for (auto& item : held_) offers->queue.push_back({std::move(item), attach_});
    held_.clear();
    offers->next();
}

}  // namespace bl

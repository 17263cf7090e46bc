#pragma once
// Files too big to mail well: a device file, photo or video of a pick that
// is larger than the start-up settings' limit is held back while the rest of
// the pick goes into the body, and then an action sheet asks, one held item
// after another, whether to attach it as it is or to send it as a link from
// one of the cloud accounts (one button per account that has a token), or
// neither. With no account, or a limit of 0, nothing is held.
#include <cstdint>
#include <string>
#include <vector>

#include "objc/nsobject.h"

namespace bl {

// The limit in bytes; 0 offers nothing. Set at start from the settings.
std::uint64_t linkOfferLimit();
void setLinkOfferLimit(std::uint64_t bytes);

// One item held back, with what attaching it as it is needs.
struct HeldItem {
    std::string devicePath;  // read when attached, uploaded when linked
    std::string name;        // the name it would have had as an attachment
    std::uint64_t size = 0;
    objc::Value range;  // where it goes: a live range of its own in the body
    // A photo is no file: its picked bytes (NSData) instead of devicePath.
    objc::Value bytes;
};

// The held items of one pick of a compose controller.
class LinkOffers {
public:
    // Inserts a held item as the pick would have: its bytes at its range.
    using Attach = void (*)(objc::Object* composeController, const HeldItem& item);

    LinkOffers(objc::Object* composeController, Attach attach);

    // Holds the file back when it is over the limit and an account could take
    // it, keeping a copy of `range` where it stands now; false otherwise.
    bool hold(const std::string& devicePath, const std::string& name, const objc::Value& range);
    // The same for picked bytes (a photo's NSData).
    bool holdBytes(const objc::Value& bytes, const std::string& name, const objc::Value& range);

    // Offers the held items, the first now, each next one once the previous
    // has been attached, linked, failed or been cancelled.
    void offer();

private:
    bool canHold(std::uint64_t size);

    objc::Object* composeController_;
    Attach attach_;
    std::vector<HeldItem> held_;
    int accounts_ = -1;  // counted once a file is over the limit
};

}  // namespace bl

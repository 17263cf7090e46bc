#pragma once
// A held item sent as a link: its file is uploaded into the folder
// "Brimlet" at the top of an account (made when missing), under the first
// free name there, with a progress sheet that can cancel it; then the
// item's shared link is asked for and put into the body where the item
// would have gone, as a folder list's swipe puts a link, followed by the
// file's name and size. A failure shows why in an alert; a failure or a
// cancel leaves the body as it was. All of it runs on the main run loop,
// so the compose screen never waits; a compose controller that has gone
// away by the end gets nothing.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/account_store.h"
#include "transfer/link_offer.h"

namespace bl {

// The folder at the top of the account that links are uploaded into.
inline constexpr const char* kLinkFolderName = "Brimlet";

struct LinkAccount {
    long service = -1;
    objc::Ref<foundation::NSDictionary> record;
    std::string title;  // the sheet's button: "Dropbox: Ann Example"
};

// The accounts of the cloud browser's configuration that hold a token, in
// the service table's order, and the store they were read from, through
// which a refresh's renewed tokens are saved.
struct LinkAccounts {
    std::shared_ptr<BLAccountStore> store;
    std::vector<LinkAccount> accounts;
};
LinkAccounts loadLinkAccounts();

// Uploads `item` to `account` (one of `from`) and inserts its link into the
// body of `composeController`; `done` runs once at the end, whatever it was.
void sendAsLink(objc::Object* composeController, const HeldItem& item, const LinkAccounts& from,
                const LinkAccount& account, std::function<void()> done);

// BLSendAsLink, whose class methods tell a tool in the same process (whose
// own copy of this code sees none of the host's uploads) what runs:
// "pendingLinks" (items between the account's button and their end) and
// "runningUploads" (a record per upload: "upload", "name", "sent", "total").
void registerSendAsLinkClass();

// What follows the link in the body: " Holiday.mov (57.2 MB)".
std::string linkCaption(const std::string& name, std::uint64_t size);

}  // namespace bl

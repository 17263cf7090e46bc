#pragma once
// The configuration file of the cloud browser and the accounts in it: what
// the cloud controller owns while it lives. Tokens are kept plain in memory
// and sealed (authenticated encryption, key in the credential store) in the
// file; a plain token found in a file is accepted and sealed at the next save.
//
// File layout: a dictionary with "z0".."z3" (arrays of account records, by
// service index), and "cz" (service index) with "ci" (position) while an
// account is open.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cloud/service_count.h"
#include "foundation/collections.h"
#include "foundation/result.h"

namespace bl {

class BLAccountStore {
public:
    static constexpr const char* kConfigPath = "/var/mobile/Library/Preferences/com.quorvane.brimlet.plist";
    // Below it, one folder per account, named "%ld_%@" of the service index
    // and the account's "uid" (accountFolderName).
    static constexpr const char* kCacheDirectory = "/var/mobile/Library/Caches/com.quorvane.brimlet";
    // The name of the key in the credential store.
    static constexpr const char* kCredentialName = "com.quorvane.brimlet.tokens";

    // Reads the file (a missing or broken one gives an empty configuration,
    // values of the wrong type count as absent) and gives the account that
    // "cz"/"ci" name, when it exists; the caller then opens it.
    std::optional<std::pair<long, unsigned long>> loadConfig();

    // Writes the whole file, replacing it atomically. With an account open,
    // `currentPath` is stored in it under "path", but only when the file was
    // written. False when nothing was written (the file is then as it was,
    // and the user has been shown an alert saying why, once for failures of
    // one cause until a save succeeds).
    bool saveConfig(std::string_view currentPath = "/");

    // Makes the account at that position the open one: "cz"/"ci", `account`,
    // `history` and `cacheRoot`. False (and nothing changed) when there is no
    // such account. Does not save.
    bool serviceLoadAccountAtIndex(long service, unsigned long index);
    // Deletes the account's cache folder and removes its record. Does not save.
    void serviceRemoveAccountAtIndex(long service, unsigned long index);
    // Leaving the open account: removes "cz" and "ci", saves, then forgets
    // the open account.
    void leaveAccount(std::string_view currentPath = "/");

    // The cache folder of an account record of a service (a device path).
    static std::string cacheFolder(long service, const foundation::NSDictionary* record);

    const objc::Ref<foundation::NSDictionary>& config() const { return config_; }
    objc::Ref<foundation::NSArray> accounts(long service) const;
    const objc::Ref<foundation::NSDictionary>& account() const { return account_; }
    const objc::Ref<foundation::NSArray>& history() const { return history_; }
    // The open account's new "history" array, once it has been stored in it.
    void setHistory(objc::Ref<foundation::NSArray> history) { history_ = std::move(history); }
    const std::optional<std::string>& cacheRoot() const { return cacheRoot_; }

    // The file's bytes made from a configuration, tokens sealed; empty when
    // the key cannot be had. Public for the tools and benchmarks.
    static std::string encode(const foundation::NSDictionary& config);
    // The configuration in a file's bytes, tokens opened, wrong types
    // dropped; fails when the bytes are not a dictionary property list.
    static foundation::Result<objc::Ref<foundation::NSDictionary>> decode(std::string_view bytes);

private:
    objc::Ref<foundation::NSDictionary> config_ = foundation::NSDictionary::create();
    objc::Ref<foundation::NSArray> accounts_[kServiceCount];
    objc::Ref<foundation::NSDictionary> account_;
    objc::Ref<foundation::NSArray> history_;
    std::optional<std::string> cacheRoot_;
    int toldUnsaved_ = 0;  // the errno of the failed save the user was told of
};

}  // namespace bl

#include "cloud/account_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "cloud/cache_name.h"
#include "cloud/download_registry.h"
#include "cloud/service_count.h"
#include "cloud/token_refresh.h"
#include "foundation/credential_store.h"
#include "foundation/error.h"
#include "foundation/plist.h"
#include "foundation/result.h"
#include "objc/format.h"

namespace bl {

using foundation::NSArray;
using foundation::NSData;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

namespace {

constexpr const char* kTokenKeys[] = {"token", "rtoken"};
constexpr const char* kTextKeys[] = {"uname", "user", "uid", "path"};
constexpr const char* kMapKeys[] = {"items", "hash", "fh", "listed"};

std::string zKey(long service) { return objc::format("z%u", static_cast<unsigned>(service)); }

bool validService(long service) { return service >= 0 && service < kServiceCount; }

// The whole configuration file through the file-access library, or none.
std::optional<std::string> readConfigFile() {
    Value handle = objc::sendClass("LFClient", "openFileAtPath:mode:error:", BLAccountStore::kConfigPath, "rb",
                                   nullptr);
    if (handle.isNil()) return std::nullopt;
    Value data = objc::send(handle, "readDataToEndOfFile");
    auto* bytes = data.as<NSData>();
    if (!bytes) return std::nullopt;
    return std::move(bytes->bytes());  // the data is ours alone: no second copy of the file
}

// Writes the file as a whole or not at all: a new file beside it, readable
// by its owner only from before the first byte, flushed, then renamed over
// the old one. A crash or a full disk leaves the previous file as it was.
// A failure gives the errno of the step that failed.
foundation::Result<void> writeConfigFile(std::string bytes) {
    const std::string path = BLAccountStore::kConfigPath;
    const std::string fresh = path + ".new";
    std::string folder = path.substr(0, path.find_last_of('/'));
    objc::sendClass("LFClient", "createDirectoryAtPath:withIntermediateDirectories:attributes:error:", folder, true,
                    nullptr, nullptr);
    objc::sendClass("LFClient", "removeItemAtPath:error:", fresh, nullptr);  // left by an interrupted save
    errno = 0;
    Value handle = objc::sendClass("LFClient", "openFileAtPath:mode:error:", fresh, "wxb", nullptr);
    if (handle.isNil()) return foundation::Failure::fromErrno("cannot save the configuration", errno ? errno : EIO);
    auto owner = NSDictionary::create({{"NSFilePosixPermissions", Value(std::int64_t{S_IRUSR | S_IWUSR})}});
    errno = 0;
    bool ok = objc::sendClass("LFClient", "setAttributes:ofItemAtPath:error:", owner, fresh, nullptr).toBool() &&
              objc::send(handle, "writeData:", NSData::create(std::move(bytes))).toBool() &&
              objc::send(handle, "synchronizeFile").toBool();
    ok = objc::send(handle, "closeFile").toBool() && ok;
    handle = Value();
    ok = ok && objc::sendClass("LFClient", "moveItemAtPath:toPath:error:", fresh, path, nullptr).toBool();
    if (ok) return {};
    const int code = errno ? errno : EIO;
    objc::sendClass("LFClient", "removeItemAtPath:error:", fresh, nullptr);
    return foundation::Failure::fromErrno("cannot save the configuration", code);
}

// Tells the user that the accounts were not saved: the file keeps what it
// held before.
void alertUnsaved(int code) {
    auto error = foundation::makePosixError(code, BLAccountStore::kConfigPath);
    error->userInfo()->setObjectForKey(Value(std::string("Your latest account changes were not saved.")),
                                       foundation::NSLocalizedRecoverySuggestionErrorKey);
    error->showAlert();
}

// A record as the program expects it: each known key with its documented
// type, or absent. Sealed tokens are opened with `key`; one that does not
// open (another device's key, a damaged file) is dropped.
Ref<NSDictionary> cleanRecord(const Value& v, const std::string& key) {
    auto* in = v.as<NSDictionary>();
    if (!in) return nullptr;
    for (const char* k : kTokenKeys) {
        Value t = in->objectForKey(k);
        if (t.isString()) continue;  // plain: accepted, sealed at the next save
        std::optional<std::string> plain;
        if (auto* sealed = t.as<NSData>(); sealed && !key.empty()) plain = foundation::openSecret(key, sealed->bytes());
        in->setObjectForKey(plain ? Value(std::move(*plain)) : Value(), k);
    }
    for (const char* k : kTextKeys)
        if (in->contains(k) && !in->objectForKey(k).isString()) in->removeObjectForKey(k);
    if (in->contains("history")) {
        if (auto* h = in->objectForKey("history").as<NSArray>()) {
            auto& items = h->items();
            std::erase_if(items, [](const Value& e) { return !e.isString(); });
        } else {
            in->removeObjectForKey("history");
        }
    }
    for (const char* k : kMapKeys)
        if (in->contains(k) && !in->objectForKey(k).as<NSDictionary>()) in->removeObjectForKey(k);
    return Ref<NSDictionary>(in);
}

}  // namespace

foundation::Result<Ref<NSDictionary>> BLAccountStore::decode(std::string_view bytes) {
    Ref<NSDictionary> config = FOUNDATION_TRY(foundation::readPropertyList(bytes)).ref<NSDictionary>();
    if (!config) return foundation::Failure{"the top level is not a dictionary"};
    std::string key;
    bool needKey = false;
    for (long s = 0; s < kServiceCount; ++s)
        if (auto* z = config->objectForKey(zKey(s)).as<NSArray>())
            for (const Value& r : z->items())
                if (auto* d = r.as<NSDictionary>())
                    for (const char* k : kTokenKeys) needKey = needKey || d->objectForKey(k).as<NSData>();
    if (needKey) key = foundation::credentialKey(kCredentialName).valueOr({});
    for (long s = 0; s < kServiceCount; ++s) {
        std::string zk = zKey(s);
        auto* z = config->objectForKey(zk).as<NSArray>();
        if (!z) {
            config->removeObjectForKey(zk);
            continue;
        }
        std::vector<Value> kept;
        for (const Value& r : z->items())
            if (Ref<NSDictionary> rec = cleanRecord(r, key)) kept.emplace_back(rec);
        z->items() = std::move(kept);
    }
    if (config->contains("cz") && !config->objectForKey("cz").isInteger()) config->removeObjectForKey("cz");
    if (config->contains("ci")) {
        Value ci = config->objectForKey("ci");
        if (!ci.isInteger() || (!ci.isUnsigned() && ci.toInt() < 0)) config->removeObjectForKey("ci");
    }
    return config;
}

std::string BLAccountStore::encode(const NSDictionary& config) {
    std::string key;
    // The records are copied one level deep, so the sealed tokens go to the
    // file while the records in memory keep their plain ones.
    auto out = NSDictionary::create(config.map());
    for (long s = 0; s < kServiceCount; ++s) {
        auto* z = config.objectForKey(zKey(s)).as<NSArray>();
        if (!z) continue;
        auto copy = NSArray::create();
        for (const Value& r : z->items()) {
            auto* rec = r.as<NSDictionary>();
            if (!rec) continue;
            auto shallow = NSDictionary::create(rec->map());
            for (const char* k : kTokenKeys) {
                Value t = rec->objectForKey(k);
                if (!t.isString()) {
                    shallow->removeObjectForKey(k);
                    continue;
                }
                if (key.empty()) key = foundation::credentialKey(kCredentialName).valueOr({});
                if (key.empty()) return {};  // never write a token in the clear
                shallow->setObjectForKey(Value(NSData::create(foundation::sealSecret(key, t.str()))), k);
            }
            copy->addObject(Value(shallow));
        }
        out->setObjectForKey(Value(copy), zKey(s));
    }
    return foundation::writeBinaryPropertyList(Value(out)).valueOr({});
}

std::optional<std::pair<long, unsigned long>> BLAccountStore::loadConfig() {
    account_.reset();
    history_.reset();
    cacheRoot_.reset();
    config_.reset();
    if (auto bytes = readConfigFile())
        if (auto decoded = decode(*bytes)) config_ = std::move(*decoded);
    if (!config_) config_ = NSDictionary::create();
    for (long s = 0; s < kServiceCount; ++s) {
        std::string zk = zKey(s);
        accounts_[s] = config_->objectForKey(zk).ref<NSArray>();
        if (!accounts_[s]) {
            accounts_[s] = NSArray::create();
            config_->setObjectForKey(Value(accounts_[s]), zk);
        }
    }
    if (!config_->contains("ci")) return std::nullopt;
    unsigned long ci = config_->objectForKey("ci").toUInt();
    long cz = config_->objectForKey("cz").toInt();  // missing: 0
    if (!validService(cz) || ci >= accounts_[cz]->count()) return std::nullopt;
    return std::make_pair(cz, ci);
}

bool BLAccountStore::saveConfig(std::string_view currentPath) {
    // The record keeps its old "path" unless the new one reached the file.
    Value previous = account_ ? account_->objectForKey("path") : Value();
    if (account_) account_->setObjectForKey(Value(std::string(currentPath)), "path");
    std::string bytes = encode(*config_);
    // Without the key no token may be written: the file stays as it was.
    auto written = bytes.empty() ? foundation::Failure{"cannot seal the tokens", {}, EACCES}
                                 : writeConfigFile(std::move(bytes));
    if (written) {
        toldUnsaved_ = 0;
        return true;
    }
    if (account_) account_->setObjectForKey(previous, "path");
    // A save that fails again for the same reason (closing the browser
    // saves twice) is the failure the user has been told of.
    const int code = written.error().code ? written.error().code : EIO;
    if (code != toldUnsaved_) alertUnsaved(code);
    toldUnsaved_ = code;
    return false;
}

bool BLAccountStore::serviceLoadAccountAtIndex(long service, unsigned long index) {
    if (!validService(service) || !accounts_[service] || index >= accounts_[service]->count()) return false;
    Ref<NSDictionary> record = accounts_[service]->objectAtIndex(index).ref<NSDictionary>();
    if (!record) return false;
    config_->setObjectForKey(Value(static_cast<std::int64_t>(service)), "cz");
    config_->setObjectForKey(Value(static_cast<std::uint64_t>(index)), "ci");
    account_ = record;
    history_ = record->objectForKey("history").ref<NSArray>();
    cacheRoot_ = cacheFolder(service, record.get());
    return true;
}

void BLAccountStore::serviceRemoveAccountAtIndex(long service, unsigned long index) {
    if (!validService(service) || !accounts_[service] || index >= accounts_[service]->count()) return;
    auto* record = accounts_[service]->objectAtIndex(index).as<NSDictionary>();
    const std::string folder = cacheFolder(service, record);
    // Its downloads stop first: none may finish into the removed folder or
    // alert about an account that is gone.
    stopDownloadsBelow(folder);
    // A refresh still on its way would offer to sign in to it again.
    if (record) abandonTokenRefresh(record);
    // A failure leaves the folder; the record goes all the same.
    objc::sendClass("LFClient", "removeItemAtPath:error:", folder, nullptr);
    accounts_[service]->removeObjectAtIndex(index);
}

void BLAccountStore::leaveAccount(std::string_view currentPath) {
    config_->removeObjectForKey("cz");
    config_->removeObjectForKey("ci");
    saveConfig(currentPath);
    account_.reset();
    history_.reset();
    cacheRoot_.reset();
}

std::string BLAccountStore::cacheFolder(long service, const NSDictionary* record) {
    Value uid = record ? record->objectForKey("uid") : Value();
    return std::string(kCacheDirectory) + "/" + accountFolderName(service, uid.isString() ? &uid.str() : nullptr);
}

Ref<NSArray> BLAccountStore::accounts(long service) const {
    return validService(service) ? accounts_[service] : nullptr;
}

}  // namespace bl

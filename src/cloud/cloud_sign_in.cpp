// What the cloud controller does with token answers: renewing the open
// account, and adding or renewing an account after a sign-in.
#include <algorithm>

#include "cloud/cloud_controller.h"
#include "cloud/http_error.h"
#include "cloud/name_order.h"
#include "cloud/service.h"
#include "cloud/web_controller.h"
#include "foundation/http/url_connection.h"
#include "foundation/json.h"
#include "objc/format.h"

namespace bl {

using foundation::NSArray;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

namespace {

// A uid that the service sends as a number (as Dropbox does) is kept as its
// decimal text, so that the account is recognised when signed in again.
Value accountInfoValue(const Value& found, bool isUid) {
    // Text passes unchanged. Anything that is neither text nor an integer uid becomes nil, which
    // the caller takes as a reason to leave the key out of the record.
    if (found.isString()) return found;
    // Unsigned numbers are printed as such, so that a uid above the signed range does not come out
    // negative.
    if (isUid && found.isInteger())
        return Value(found.isUnsigned() ? std::to_string(found.toUInt()) : std::to_string(found.toInt()));
    return Value();
}

// Strict ordering for the stable sort in mergeAccount. Two records without a name compare as equal
// and so keep their order.
bool unameBefore(const Value& a, const Value& b) {
    auto* ra = a.as<NSDictionary>();
    auto* rb = b.as<NSDictionary>();
    Value na = ra ? ra->objectForKey("uname") : Value(), nb = rb ? rb->objectForKey("uname") : Value();
    // Records without a name go last.
    if (!na.isString() || !nb.isString()) return na.isString() && !nb.isString();
    return localizedStandardCompare(na.str(), nb.str()) < 0;
}

}  // namespace

// Takes a token answer in one of two ways: an open account gets the tokens written into its record
// and saved, and with no account open the answer is treated as a new sign-in that still needs its
// account information. An answer without a text access token changes nothing.
void BLCloudController::serviceSaveTokens(long service, const Value& tokens) {
    auto* answer = tokens.as<NSDictionary>();
    if (!answer) return;
    Value access = answer->objectForKey("access_token");
    if (!access.isString()) return;
    Value refresh = answer->objectForKey("refresh_token");
    if (const Ref<NSDictionary>& account = store_.account()) {
        account->setObjectForKey(access, "token");
        // A renewal answer may leave the refresh token out; the stored one then stays, as it is
        // still needed for the next renewal.
        if (refresh.isString()) account->setObjectForKey(refresh, "rtoken");
        saveConfig();
        return;
    }
    requestAccountInformation(service, access.str(), refresh, topViewController());
}

// Unlike serviceSaveTokens this does not write to the open account, because the user may have
// signed in as somebody else. The account information is fetched first, and mergeAccount decides
// by uid whose tokens these are.
void BLCloudController::receiveSignInTokens(long service, const Value& tokens, objc::Object* signInPage) {
    auto* answer = tokens.as<NSDictionary>();
    if (!answer) return;
    Value access = answer->objectForKey("access_token");
    if (!access.isString()) return;
    requestAccountInformation(service, access.str(), answer->objectForKey("refresh_token"), signInPage);
}

void BLCloudController::signInAgainToService(long service) {
    // The number is used as an index into the service table elsewhere, so values outside 0 to
    // kServiceCount - 1 are turned away here.
    if (service < 0 || service >= kServiceCount) return;
    pushViewControllerAnimated(BLCloudWebController::createWithService(service), true);
}

void BLCloudController::requestAccountInformation(long service, const std::string& access, const Value& refresh,
                                                  objc::Object* signInPage) {
    Ref<objc::Object> page(signInPage);
    if (objc::respondsTo(Value(page), "webViewDidStartLoad:")) objc::send(page, "webViewDidStartLoad:", nullptr);
    const BLCloudService& s = bl::service[static_cast<std::size_t>(service)];
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(s.accountInfoURL));
    request->addValueForHTTPHeaderField(objc::format("Bearer %@", access), "Authorization");
    Ref<BLCloudController> self(this);
    foundation::NSURLConnection::sendAsynchronousRequest(
        request,
        [self, page, service, access, refresh](const Ref<foundation::NSHTTPURLResponse>& response,
                                               const Ref<foundation::NSData>& data, const Ref<foundation::NSError>&) {
            if (objc::respondsTo(Value(page), "webViewDidFinishLoad:"))
                objc::send(page, "webViewDidFinishLoad:", nullptr);
            std::string body = data ? data->bytes() : std::string();
            long status = foundation::statusOf(response);
            if (status != 200) {
                showHTTPError(status, body);
                return;
            }
            Value info = foundation::parseJSON(body).valueOr({});
            auto record = NSDictionary::create();
            record->setObjectForKey(Value(access), "token");
            if (refresh.isString()) record->setObjectForKey(refresh, "rtoken");
            const BLCloudService& d = bl::service[static_cast<std::size_t>(service)];
            const std::string* paths[3] = {&d.nameKeyPath, &d.emailKeyPath, &d.uidKeyPath};
            for (int i = 0; i < 3; ++i) {
                Value v = accountInfoValue(walkKeyPath(info, *paths[i]), i == 2);
                if (!v.isNil()) record->setObjectForKey(v, accountInfoKeys[static_cast<std::size_t>(i)]);
            }
            self->mergeAccount(service, record);
        });
}

void BLCloudController::mergeAccount(long service, const Ref<NSDictionary>& record) {
    Ref<NSArray> accounts = store_.accounts(service);
    if (!accounts) return;
    Value uid = record->objectForKey("uid");
    auto& items = accounts->items();
    auto same = std::find_if(items.begin(), items.end(), [&](const Value& r) {
        auto* d = r.as<NSDictionary>();
        return uid.isString() && d && d->objectForKey("uid") == uid;
    });
    if (same != items.end()) {
        Ref<NSDictionary> stored = same->ref<NSDictionary>();
        unsigned long position = static_cast<unsigned long>(same - items.begin());
        // The record object and its position stay: folder lists hold it.
        // Listing caches belong to the old sign-in and go; the user's
        // bookmarks and last folder stay, and so do the item ids, which are
        // the account's: without them every folder would be asked for by
        // the root's id.
        NSDictionary::Map renewed = record->map();
        for (const char* keep : {"history", "path", "fh"})
            if (stored->contains(keep)) renewed[keep] = stored->objectForKey(keep);
        stored->map() = std::move(renewed);
        if (store_.account() == stored) {
            // Renewed from inside the account: back to the folder it was in.
            if (dynamic_cast<BLCloudWebController*>(topViewController())) popViewControllerAnimated(true);
        } else {
            serviceLoadAccountAtIndexAnimated(service, position, true);
        }
        saveConfig();
        return;
    }
    accounts->addObject(Value(record));
    std::stable_sort(items.begin(), items.end(), unameBefore);
    auto at = std::find_if(items.begin(), items.end(),
                           [&](const Value& r) { return r.as<NSDictionary>() == record.get(); });
    serviceLoadAccountAtIndexAnimated(service, static_cast<unsigned long>(at - items.begin()), true);
    saveConfig();
}

}  // namespace bl

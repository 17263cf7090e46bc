// The folder list's search: the service's own search asked through the
// listing's request path (a refused token costs the account's one
// refresh), the folders of the results found where the service names only
// their parents, and the results shown in a list of their own.
#include <map>

#include "cloud/cloud_search.h"
#include "cloud/cloud_words.h"
#include "cloud/http_error.h"
#include "cloud/list_controller.h"
#include "cloud/search_controller.h"
#include "cloud/service.h"
#include "foundation/http/url_connection.h"
#include "foundation/main_thread.h"

namespace bl {

using foundation::NSDictionary;
using objc::Ref;
using objc::Value;

// The results of a search on their way to the screen, while the folders
// that the service named only by id are looked up.
struct BLCloudListController::SearchPlacing {
    std::string query;
    std::vector<BLSearchResult> results;
    std::map<std::string, std::string> paths;      // folder id -> path
    std::map<std::string, BLParentLookup> looked;  // folder id -> its name and parent
    std::size_t lookups = 0;
};

namespace {

// More than any real folder depth: a service whose parents go round in a
// circle ends here.
constexpr std::size_t kMostLookups = 256;

// The path of a folder id, when it and every folder above it are known;
// otherwise the first id on the way up that is not.
std::optional<std::string> pathOf(const std::map<std::string, std::string>& paths,
                                  const std::map<std::string, BLParentLookup>& looked, const std::string& id,
                                  std::string& missing) {
    std::vector<std::string> names;
    std::string at = id;
    for (std::size_t depth = 0; depth < kMostLookups; ++depth) {
        if (auto known = paths.find(at); known != paths.end()) {
            std::string path = known->second;
            for (auto it = names.rbegin(); it != names.rend(); ++it) path = itemPath(path, *it);
            return path;
        }
        auto seen = looked.find(at);
        if (seen == looked.end()) {
            missing = at;
            return std::nullopt;
        }
        if (seen->second.isRoot) return std::nullopt;  // a root of no known path
        names.push_back(seen->second.name);
        at = seen->second.parentID;
    }
    return std::nullopt;
}

}  // namespace

void BLCloudListController::installSearchBar() {
    if (searchBar_ || !hasService(service_)) return;
    searchBar_ = uikit::UISearchBar::create({{0, 0}, {tableView()->bounds().size.width, 44}});
    searchBar_->setPlaceholder(localizedWord(WordSource::UIKit, "Search"));
    searchBar_->setDelegate(Value(this));
    tableView()->setTableHeaderView(searchBar_);
}

void BLCloudListController::searchBarSearchButtonClicked(const Value& bar) {
    auto* field = bar.as<uikit::UISearchBar>();
    if (field && !field->text().empty()) search(field->text());
}

void BLCloudListController::search(const std::string& query) {
    foundation::assertMainThread("BLCloudListController search");
    if (!hasService(service_) || !account_ || query.empty() || isBusy_) return;
    isBusy_ = true;
    updateRightBarButtonItem();
    auto reader = std::make_shared<BLSearchReader>(static_cast<int>(service_), account_, fullPath_, query);
    sendSearchPage(reader, reader->firstAddress());
}

void BLCloudListController::sendSearchPage(const std::shared_ptr<BLSearchReader>& reader, const std::string& address) {
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(address));
    configureRequest(Value(request));
    Ref<BLCloudListController> self(this);
    foundation::NSURLConnection::sendAsynchronousRequest(
        request,
        [self, reader, sent = sentWith()](const Ref<foundation::NSHTTPURLResponse>& response,
                                          const Ref<foundation::NSData>& data, const Ref<foundation::NSError>& error) {
            const long status = foundation::statusOf(response);
            static const std::string kNoBody;
            const std::string& body = data ? data->bytes() : kNoBody;
            if (status == 200)
                if (std::optional<std::string> next = reader->addPage(body)) {
                    // As a listing's: a list gone from the screen asks for
                    // no further page.
                    if (self->listingWanted()) {
                        self->sendSearchPage(reader, *next);
                        return;
                    }
                    self->isBusy_ = false;
                    self->updateRightBarButtonItem();
                    return;
                }
            self->searchReplied(status, body, error.get(), reader, sent);
        });
}

void BLCloudListController::searchReplied(long status, const std::string& body, const foundation::NSError* error,
                                          const std::shared_ptr<BLSearchReader>& reader, const SentWith& sent) {
    isBusy_ = false;
    updateRightBarButtonItem();
    if (status == 0 || status == 401) {
        Ref<BLCloudListController> self(this);
        const std::string query = reader->query();
        if (replyFailed(
                status, body, error, [self, query] { self->search(query); }, sent))
            return;
    }
    isRetry_ = false;
    if (status != 200) {
        showHTTPError(status, body);
        return;
    }
    auto placing = std::make_shared<SearchPlacing>();
    placing->query = reader->query();
    placing->results = reader->results();
    const BLCloudService& d = bl::service[static_cast<std::size_t>(service_)];
    if (d.rootID) placing->paths[*d.rootID] = "/";
    // The folders whose ids the account knows already.
    if (auto* fh = account_->objectForKey("fh").as<NSDictionary>())
        for (const auto& [path, id] : fh->map())
            if (id.isString()) placing->paths.emplace(id.str(), path);
    placeResults(placing);
}

void BLCloudListController::placeResults(const std::shared_ptr<SearchPlacing>& placing) {
    std::string missing;
    for (BLSearchResult& r : placing->results) {
        if (!r.folderPath.empty() || r.parentID.empty()) continue;
        if (auto path = pathOf(placing->paths, placing->looked, r.parentID, missing)) r.folderPath = *path;
        else if (!missing.empty()) break;
    }
    std::optional<std::string> address = missing.empty() || placing->lookups >= kMostLookups
                                             ? std::nullopt
                                             : parentLookupAddress(static_cast<int>(service_), missing);
    if (!address) {
        showResults(*placing);
        return;
    }
    ++placing->lookups;
    isBusy_ = true;
    updateRightBarButtonItem();
    auto request = foundation::NSMutableURLRequest::requestWithURL(Value(*address));
    configureRequest(Value(request));
    Ref<BLCloudListController> self(this);
    foundation::NSURLConnection::sendAsynchronousRequest(
        request, [self, placing, missing, sent = sentWith()](const Ref<foundation::NSHTTPURLResponse>& response,
                                                             const Ref<foundation::NSData>& data,
                                                             const Ref<foundation::NSError>& error) {
            self->isBusy_ = false;
            self->updateRightBarButtonItem();
            const long status = foundation::statusOf(response);
            const std::string body = data ? data->bytes() : std::string();
            if (status == 0 || status == 401) {
                if (self->replyFailed(
                        status, body, error.get(), [self, placing] { self->placeResults(placing); }, sent))
                    return;
            }
            self->isRetry_ = false;
            BLParentLookup found;
            if (status != 200 || !readParentLookup(static_cast<int>(self->service_), body, found)) {
                showHTTPError(status, body);
                return;
            }
            if (found.isRoot) placing->paths[missing] = "/";
            else if (found.atRoot) placing->paths[found.parentID] = "/";
            if (!found.isRoot) placing->looked[missing] = found;
            self->placeResults(placing);
        });
}

void BLCloudListController::showResults(SearchPlacing& placing) {
    // The ids of the folders found go where a listing would have put them,
    // so that opening one of them needs no search of its own.
    Ref<NSDictionary> fh = account_->objectForKey("fh").ref<NSDictionary>();
    const bool byID = bl::service[static_cast<std::size_t>(service_)].idKey.has_value();
    if (!fh && byID) {
        fh = NSDictionary::create();
        account_->setObjectForKey(Value(fh), "fh");
    }
    if (byID)
        for (const BLSearchResult& r : placing.results) {
            for (const auto& [path, id] : r.ancestors)
                if (!id.empty()) fh->setObjectForKey(Value(id), path);
            if (r.folder && !r.id.empty() && !r.folderPath.empty())
                fh->setObjectForKey(Value(r.id), itemPath(r.folderPath, r.name));
        }
    auto results = BLCloudSearchController::create(service_, account_, placing.query, std::move(placing.results));
    objc::send(cloudController(), "pushViewController:animated:", results, true);
}

}  // namespace bl

#pragma once
// Each service's search over the served tree, and the item metadata that
// tells a client where a found item lies. Called from the routes files;
// each answers only its own requests and leaves the rest to them.
#include <optional>
#include <string>
#include <vector>

#include "cloudemu/emulator_impl.h"

namespace cloudemu {

// Whether `name` holds `text`, both case-folded (ICU's full folding).
bool nameContains(const std::string& name, const std::string& text);
// Every entry below `folder` (not the folder itself) whose name holds
// `text`, depth first in each folder's listing order.
std::vector<TreeEntry> findEntries(const FileTree& tree, const std::string& folder, const std::string& text);
// The text of a Drive query `title contains '...'` with its escapes
// undone; none when the query has no such term or its literal is broken.
std::optional<std::string> driveTitleContains(const std::string& q);

// True when the request was the service's search (or the metadata that a
// search's client walks) and has been answered.
bool dropboxSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);
bool boxSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);
bool googleDriveSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);
// GET /drive/v2/files/<id> asking for parents.
bool googleDriveParents(Emulator::Impl& emu, const std::string& id, const httplib::Request& req,
                        httplib::Response& res);
bool skyDriveSearch(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);
// GET /v5.0/<id>: one item's own metadata.
bool skyDriveItem(Emulator::Impl& emu, const std::string& id, const httplib::Request& req, httplib::Response& res);

}  // namespace cloudemu

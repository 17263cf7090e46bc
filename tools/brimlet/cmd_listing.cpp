#include <cstdio>

#include "brimlet/commands.h"
#include "brimlet/json_out.h"
#include "cloud/listing.h"
#include "cloud/service.h"

namespace brimlet {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "brimlet listing: %s\n", message.c_str());
    return 2;
}

std::string recordLine(const objc::Value& record) {
    auto* a = record.as<foundation::NSArray>();
    if (!a) return "{}";
    const bool folder = a->count() < 4;
    auto* date = a->objectAtIndex(1).as<foundation::NSDate>();
    std::string line = "{\"name\":" + jsonString(a->objectAtIndex(0).str());
    line += std::string(",\"folder\":") + (folder ? "true" : "false");
    line += ",\"modified\":\"" + isoTime(date ? date->timeIntervalSince1970() : 0) + "\"";
    line += ",\"size\":" + std::to_string(a->objectAtIndex(2).toInt());
    objc::Value revision = a->objectAtIndex(3);
    line += ",\"revision\":" + (revision.isString() ? jsonString(revision.str()) : std::string("false"));
    if (a->count() >= 5) line += ",\"url\":" + jsonString(a->objectAtIndex(4).str());
    return line + "}";
}

}  // namespace

int cmdListing(const ArgList& args) {
    std::string folder = "/";
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--folder") {
            if (i + 1 >= args.size()) return fail("--folder needs a path");
            folder = args[++i];
            if (folder.empty() || folder.front() != '/') return fail("the folder path must begin with /");
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return fail("usage: brimlet listing SERVICE FILE [--folder PATH]");
    const int svc = bl::serviceIndexNamed(positional[0]);
    if (svc < 0) return fail("unknown service '" + positional[0] + "' (dropbox, box, gdrive or skydrive)");
    std::string body;
    if (!readWholeFile(positional[1], body)) return fail("cannot read " + positional[1]);

    auto account = foundation::NSDictionary::create();
    auto listing = bl::parseListing(svc, body, account.get(), folder);
    std::string out;
    for (const auto& record : listing->items()) out += recordLine(record) + "\n";
    if (bl::service[static_cast<std::size_t>(svc)].idKey) {
        out += "{\"fh\":{";
        bool first = true;
        if (auto* fh = account->objectForKey("fh").as<foundation::NSDictionary>())
            for (const auto& [path, id] : fh->map()) {
                if (!first) out += ",";
                first = false;
                out += jsonString(path) + ":" + jsonString(id.str());
            }
        out += "}}\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace brimlet

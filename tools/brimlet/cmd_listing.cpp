#include <charconv>
#include <cstdio>

#include "brimlet/commands.h"
#include "brimlet/json_out.h"
#include "brimlet/mapped_file.h"
#include "cloud/listing.h"
#include "cloud/service.h"

namespace brimlet {

namespace {

// Past a reply's end, what its parser may read ahead into.
constexpr std::size_t kReadAhead = 64;

int fail(const std::string& message) {
    std::fprintf(stderr, "brimlet listing: %s\n", message.c_str());
    return 2;
}

void appendInteger(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// One line for an item, as the browser's record of it holds it.
void appendLine(std::string& out, const bl::BLListedItems& listing, const bl::ListedItem& item) {
    out += "{\"name\":";
    appendJsonString(out, listing.name(item));
    out += item.folder ? ",\"folder\":true" : ",\"folder\":false";
    out += ",\"modified\":\"";
    // Through the record's date, whose rounding the line has always shown.
    appendIsoTime(out, (item.modified - foundation::NSDate::kUnixOffset) + foundation::NSDate::kUnixOffset);
    out += "\",\"size\":";
    appendInteger(out, item.size);
    out += ",\"revision\":";
    if (!item.folder && item.hasRevision) appendJsonString(out, listing.revision(item));
    else out += "false";
    if (!item.folder && item.hasURI) {
        out += ",\"url\":";
        appendJsonString(out, listing.uri(item));
    }
    out += "}\n";
}

// Lines gathered in a block of fixed size and written out as it fills, so
// that a large listing never needs its whole text at once.
class ChunkedOutput {
public:
    static constexpr std::size_t kChunk = 1 << 16;
    ChunkedOutput() { text_.reserve(kChunk + 4096); }
    std::string& text() { return text_; }
    // Writes the block once it is full.
    void lineDone() {
        if (text_.size() >= kChunk) flush();
    }
    // False when a write failed (a closed pipe, a full disk).
    bool finish() {
        flush();
        return std::fflush(stdout) == 0 && !failed_;
    }

private:
    void flush() {
        if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size()) failed_ = true;
        text_.clear();
    }
    std::string text_;
    bool failed_ = false;
};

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
    auto body = MappedFile::open(positional[1], kReadAhead, "brimlet listing");
    if (!body) return fail(body.error().message());

    // The lines come straight from the listing as read and ordered, with
    // the records and ids the browser would store left unmade.
    bl::BLListingReader reader(svc, foundation::NSDictionary::create(), folder);
    reader.addPage(body->text(), body->readable());
    const bl::BLListedItems listing = reader.takeListing();
    ChunkedOutput output;
    std::string& out = output.text();
    for (std::size_t i = 0; i < listing.count(); ++i) {
        appendLine(out, listing, listing[i]);
        output.lineDone();
    }
    if (bl::service[static_cast<std::size_t>(svc)].idKey) {
        out += "{\"fh\":{";
        const std::string base = bl::itemPath(folder, "");
        std::string path;
        bool first = true;
        for (const bl::ListedItem* item : listing.identified()) {
            if (!first) out += ',';
            first = false;
            path.assign(base).append(listing.name(*item));
            appendJsonString(out, path);
            out += ':';
            appendJsonString(out, listing.id(*item));
            output.lineDone();
        }
        out += "}}\n";
    }
    if (!output.finish()) return fail("cannot write the listing");
    return 0;
}

}  // namespace brimlet

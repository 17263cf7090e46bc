#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "brimlet/commands.h"
#include "brimlet/json_out.h"
#include "brimlet/mapped_file.h"
#include "cloud/json_numbers.h"
#include "cloud/large_pages.h"
#include "cloud/listing.h"
#include "cloud/service.h"
#include "foundation/fd_io.h"
#include "foundation/iso_date.h"
#include "foundation/result.h"

namespace brimlet {

namespace {

// Past a reply's end, what its parser may read ahead into.
constexpr std::size_t kReadAhead = 64;

int fail(const std::string& message) {
    std::fprintf(stderr, "brimlet listing: %s\n", message.c_str());
    return 2;
}

int unknownOption(const std::string& message) {
    std::fprintf(stderr, "brimlet listing: %s\nusage: brimlet %s\n", message.c_str(), kListingSynopsis);
    return 2;
}

// Whether a reply that gave no items is a listing of the service at all
// (an empty folder) or says why not. Items read mean the contents key was
// there, so only replies without any are looked at again.
foundation::Result<void> checkIsListing(int svc, std::string_view reply) {
    const std::string& key = bl::service[static_cast<std::size_t>(svc)].contentsKey;
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    auto error = parser.parse(reply.data(), reply.size()).get(doc);
    std::optional<std::string> mended;
    if ((error == simdjson::NUMBER_ERROR || error == simdjson::NUMBER_OUT_OF_RANGE) &&
        (mended = bl::numbersWithinRange(reply)))
        error = parser.parse(*mended).get(doc);
    if (error) return foundation::Failure{std::string("not JSON (") + simdjson::error_message(error) + ")"};
    simdjson::dom::object top;
    if (doc.get_object().get(top)) return foundation::Failure{"not a JSON object"};
    bool named = false;
    for (auto [k, v] : top) {
        if (k != key) continue;
        if (v.is_array()) return {};  // of a key given twice, the reader takes the list
        named = true;
    }
    return foundation::Failure{named ? "its \"" + key + "\" is not a list" : "no \"" + key + "\" key"};
}

void appendInteger(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// An item's date as its record holds it: counted from 2001, whose rounding
// the lines have always shown.
double recordedUnixTime(const bl::ListedItem& item) {
    return (item.modified - foundation::NSDate::kUnixOffset) + foundation::NSDate::kUnixOffset;
}

// One line for an item, as the browser's record of it holds it.
void appendLine(std::string& out, const bl::BLListedItems& listing, const bl::ListedItem& item) {
    out += "{\"name\":";
    appendJsonString(out, listing.name(item));
    out += item.folder ? ",\"folder\":true" : ",\"folder\":false";
    out += ",\"modified\":\"";
    char time[foundation::kISODateRoom];
    out.append(time, foundation::writeISODate(time, recordedUnixTime(item)));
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

class ChunkedOutput;
void putSlowly(ChunkedOutput& output, std::string& spare, const bl::BLListedItems& listing, const bl::ListedItem& item);

// Lines gathered in a block of fixed size and written out as it fills, so
// that a large listing never needs its whole text at once, nor more fresh
// pages than the block's.
class ChunkedOutput {
public:
    static constexpr std::size_t kChunk = 1 << 16;
    ChunkedOutput() : block_(kChunk), end_(block_.data()) {}
    // Where `n` bytes may be written next; done() takes the end of what was.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - block_.data()) + n > block_.size()) {
            flush();
            if (n > block_.size()) {  // a line longer than the block: rare
                block_.resize(n);
                end_ = block_.data();
            }
        }
        return end_;
    }
    void done(char* end) { end_ = end; }
    void put(std::string_view text) { done(std::copy(text.begin(), text.end(), room(text.size()))); }
    // False when a write failed (a closed pipe, a full disk).
    bool finish() {
        flush();
        return !failed_;
    }

private:
    void flush() {
        const std::string_view pending(block_.data(), static_cast<std::size_t>(end_ - block_.data()));
        if (!failed_) failed_ = !foundation::writeAll(STDOUT_FILENO, pending);
        end_ = block_.data();
    }
    std::vector<char> block_;
    char* end_;
    bool failed_ = false;
};

template <std::size_t N>
char* literal(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* quoted(char* out, std::string_view s) {
    *out++ = '"';
    if (!(out = writePlainJsonText(out, s))) return nullptr;
    *out++ = '"';
    return out;
}

// How many lines ahead an item, and its texts, are asked for.
constexpr std::size_t kItemsAhead = 16, kTextsAhead = 8;

void prefetchTexts(const bl::BLListedItems& listing, const bl::ListedItem& item) {
    const char* text = listing.name(item).data();
    __builtin_prefetch(text);
    __builtin_prefetch(text + 64);
}

// A line written straight into the block; a line with a text that only the
// general writer takes goes through appendLine.
void putLine(ChunkedOutput& output, std::string& spare, const bl::BLListedItems& listing, const bl::ListedItem& item) {
    const std::string_view name = listing.name(item), revision = listing.revision(item), uri = listing.uri(item);
    char* out = output.room(128 + foundation::kISODateRoom + plainJsonRoom(name.size() + revision.size() + uri.size()));
    out = literal(out, "{\"name\":");
    if (!(out = quoted(out, name))) return putSlowly(output, spare, listing, item);
    out = item.folder ? literal(out, ",\"folder\":true") : literal(out, ",\"folder\":false");
    out = literal(out, ",\"modified\":\"");
    out = foundation::writeISODate(out, recordedUnixTime(item));
    out = literal(out, "\",\"size\":");
    out = std::to_chars(out, out + 24, item.size).ptr;
    out = literal(out, ",\"revision\":");
    if (!item.folder && item.hasRevision) {
        if (!(out = quoted(out, revision))) return putSlowly(output, spare, listing, item);
    } else {
        out = literal(out, "false");
    }
    if (!item.folder && item.hasURI) {
        out = literal(out, ",\"url\":");
        if (!(out = quoted(out, uri))) return putSlowly(output, spare, listing, item);
    }
    out = literal(out, "}\n");
    output.done(out);
}

void putSlowly(ChunkedOutput& output, std::string& spare, const bl::BLListedItems& listing,
               const bl::ListedItem& item) {
    spare.clear();
    appendLine(spare, listing, item);
    output.put(spare);
}

// A short-lived process that fills tens of megabytes once: the heap is
// taken in one step large enough for everything a reply of `replySize`
// bytes needs and backed by 2 MB pages, so that it costs one page fault per
// 2 MB instead of one per 4 KB, and what is freed is used again instead of
// being given back and faulted in anew. Every thread allocates from it.
void heapInLargePages(std::size_t replySize) {
    const std::size_t room = 16 * replySize + (std::size_t{64} << 20);
    if (room > (std::size_t{1} << 32)) return;  // beyond the sizes this is for
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_MAX, 0);  // large blocks from the heap too
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    void* block = std::malloc(room);  // grows the heap by all of it at once
    char* const top = static_cast<char*>(::sbrk(0));
    if (block && top != reinterpret_cast<char*>(-1)) {
        char* const from = static_cast<char*>(block);
        if (top > from) bl::preferLargePages(from, static_cast<std::size_t>(top - from));
    }
    std::free(block);
}

}  // namespace

int cmdListing(const ArgList& args) {
    std::string folder = "/";
    std::vector<std::string> positional;
    if (asksForHelp(args)) {
        std::printf("usage: brimlet %s\n%s\n", kListingSynopsis, kListingSummary);
        return 0;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--folder") {
            if (i + 1 >= args.size()) return fail("--folder needs a path");
            folder = args[++i];
            if (folder.empty() || folder.front() != '/') return fail("the folder path must begin with /");
        } else if (args[i].size() > 1 && args[i].front() == '-') {
            return unknownOption("unknown option '" + args[i] + "'");
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return fail(std::string("usage: brimlet ") + kListingSynopsis);
    const int svc = bl::serviceIndexNamed(positional[0]);
    if (svc < 0) return fail("unknown service '" + positional[0] + "' (" + bl::serviceWordList() + ")");
    auto body = MappedFile::open(positional[1], kReadAhead, "brimlet listing");
    if (!body) return fail(body.error().message());
    heapInLargePages(body->text().size());

    // The lines come straight from the listing as read and ordered, with
    // the records and ids the browser would store left unmade.
    bl::BLListingReader reader(svc, foundation::NSDictionary::create(), folder);
    reader.addPage(body->text(), body->readable());
    const bl::BLListedItems listing = reader.takeListing();
    if (listing.count() == 0)
        if (auto checked = checkIsListing(svc, body->text()); !checked)
            return fail(positional[1] + " is not a " + positional[0] + " listing: " + checked.error().message());
    std::fflush(stdout);  // the lines go out below stdio
    ChunkedOutput output;
    std::string spare;
    // Items come in display order, scattered over the listing's blocks:
    // each is fetched some lines ahead, its texts a few lines after that.
    const std::size_t count = listing.count();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kItemsAhead < count) __builtin_prefetch(&listing[i + kItemsAhead]);
        if (i + kTextsAhead < count) prefetchTexts(listing, listing[i + kTextsAhead]);
        putLine(output, spare, listing, listing[i]);
    }
    if (bl::service[static_cast<std::size_t>(svc)].idKey) {
        output.put("{\"fh\":{");
        const std::string base = bl::itemPath(folder, "");
        // The folder's part of every path, written once; a path whose name
        // only the general writer takes is written whole by it.
        std::string baseText(plainJsonRoom(base.size()), '\0');
        char* baseEnd = writePlainJsonText(baseText.data(), base);
        baseText.resize(baseEnd ? static_cast<std::size_t>(baseEnd - baseText.data()) : 0);
        std::string path;
        bool first = true;
        const std::vector<const bl::ListedItem*> identified = listing.identified();
        for (std::size_t i = 0; i < identified.size(); ++i) {
            const bl::ListedItem* item = identified[i];
            if (i + kItemsAhead < identified.size()) __builtin_prefetch(identified[i + kItemsAhead]);
            if (i + kTextsAhead < identified.size()) prefetchTexts(listing, *identified[i + kTextsAhead]);
            const std::string_view name = listing.name(*item), id = listing.id(*item);
            char* out = output.room(8 + baseText.size() + plainJsonRoom(name.size() + id.size()));
            const bool comma = !first;
            first = false;
            if (comma) *out++ = ',';
            *out++ = '"';
            out = baseEnd ? writePlainJsonText(std::copy(baseText.begin(), baseText.end(), out), name) : nullptr;
            if (out) {
                *out++ = '"';
                *out++ = ':';
                out = quoted(out, id);
            }
            if (out) {
                output.done(out);
                continue;
            }
            spare.assign(comma ? "," : "");
            path.assign(base).append(name);
            appendJsonString(spare, path);
            spare += ':';
            appendJsonString(spare, id);
            output.put(spare);
        }
        output.put("}}\n");
    }
    if (!output.finish()) return fail("cannot write the listing");
    return 0;
}

}  // namespace brimlet

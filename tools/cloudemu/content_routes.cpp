// File content: streamed from disk with or without a length, optionally
// throttled, optionally cut off halfway; a single byte range is answered
// with that part alone, so that a download can resume, unless an If-Range
// names another version than the file's, which gets the whole file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

#include "cloudemu/emulator_impl.h"
#include "cloudemu/service_routes.h"

namespace cloudemu {

namespace {

// Owns the descriptor and closes it when the last holder lets go.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// The largest piece read and sent in one step, which bounds the buffer each transfer needs.
constexpr std::size_t kChunk = 256 * 1024;

// What a Range header asks of a file of `size` bytes.
struct AskedRange {
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    std::uint64_t first = 0, last = 0;  // the part, both ends included
};

std::optional<std::uint64_t> number(std::string_view s) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be digits; an empty string, a sign, trailing characters or a number too
    // big for 64 bits gives nullopt.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// One range, "bytes=N-", "bytes=N-M" or "bytes=-K". Several ranges, or a
// header that does not parse, are ignored and the whole file goes out, as a
// server may do.
AskedRange askedRange(const std::string& header, std::uint64_t size) {
    constexpr std::string_view unit = "bytes=";
    std::string_view h = header;
    if (h.substr(0, unit.size()) != unit || h.find(',') != std::string_view::npos) return {};
    h.remove_prefix(unit.size());
    auto dash = h.find('-');
    if (dash == std::string_view::npos) return {};
    std::string_view a = h.substr(0, dash), b = h.substr(dash + 1);
    // The suffix form counts from the end: of 1000 bytes, "bytes=-200" is 800 to 999, and
    // "bytes=-5000" is cut down to the whole 0 to 999.
    if (a.empty()) {
        auto suffix = number(b);
        if (!suffix) return {};
        if (*suffix == 0 || size == 0) return {AskedRange::Unsatisfiable};
        return {AskedRange::Part, size - std::min(*suffix, size), size - 1};
    }
    auto first = number(a);
    // An open end becomes the largest number and is clamped below, so "bytes=900-" of 1000 bytes
    // ends at 999.
    auto last = b.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : number(b);
    // A backward range such as "bytes=500-400" counts as unparsable, not as unsatisfiable, so the
    // whole file is sent.
    if (!first || !last || *last < *first) return {};
    // Also catches the empty file, so size - 1 below cannot wrap around.
    if (*first >= size) return {AskedRange::Unsatisfiable};
    return {AskedRange::Part, *first, std::min(*last, size - 1)};
}

// A strong entity tag of the open file's version, as servers commonly make
// it: the file, its length and its modification time to the nanosecond.
std::string entityTag(const struct ::stat& st) {
    auto hex = [](std::uint64_t v) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
        return std::string(buf);
    };
    const std::uint64_t nanos = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                                static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    return "\"" + hex(static_cast<std::uint64_t>(st.st_ino)) + "-" + hex(static_cast<std::uint64_t>(st.st_size)) + "-" +
           hex(nanos) + "\"";
}

// Last-Modified and Date as HTTP writes them.
std::string httpDate(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    return std::string(buf, std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm));
}

// If-Range: a strong entity tag equal to the file's, or a date equal to its
// Last-Modified; a weak tag never matches.
bool sameVersion(const std::string& ifRange, const std::string& tag, const std::string& modified) {
    if (ifRange.rfind("W/", 0) == 0) return false;
    return ifRange.front() == '"' ? ifRange == tag : ifRange == modified;
}

}  // namespace

void Emulator::Impl::content(int service, const std::string& treePath, const httplib::Request& req,
                             httplib::Response& res, bool drop) {
    auto e = tree.stat(treePath.empty() ? "/" : treePath);
    if (!e || e->isDir) return error(service, 404, res, treePath);
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(tree.realPath(e->path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) return error(service, 404, res, treePath);
    // The version of the bytes about to be sent, not of the path's stat.
    struct ::stat st {};
    if (::fstat(file->fd, &st) != 0) return error(service, 404, res, treePath);
    e->size = static_cast<std::uint64_t>(st.st_size);
    const std::string tag = entityTag(st);
    const std::string modified = httpDate(st.st_mtime);
    AskedRange asked = askedRange(req.get_header_value("Range"), e->size);
    if (const std::string ifRange = req.get_header_value("If-Range");
        !ifRange.empty() && !sameVersion(ifRange, tag, modified))
        asked = {};
    if (asked.kind == AskedRange::Unsatisfiable) {
        error(service, 416, res, treePath);
        res.set_header("Content-Range", "bytes */" + std::to_string(e->size));
        return;
    }
    routesOf(service).contentHeaders(*this, *e, res);
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", tag);
    res.set_header("Last-Modified", modified);
    std::uint64_t start = 0, size = e->size;
    if (asked.kind == AskedRange::Part) {
        start = asked.first;
        size = asked.last - asked.first + 1;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(asked.first) + "-" + std::to_string(asked.last) +
                                            "/" + std::to_string(e->size));
    }
    // Read at every piece, so that a limit set or lifted mid-transfer takes
    // effect in the replies already running.
    const std::atomic<std::uint64_t>* throttleOf = &owner.throttle_;
    const std::uint64_t cutAt = drop ? size / 2 : UINT64_MAX;
    std::atomic<bool>* stopping = &this->stopping;
    // One step: read the next piece at `offset` of the reply and hand it
    // over; false ends the reply early (hang-up, or the server stopping).
    auto step = [file, start, size, throttleOf, cutAt, stopping](std::uint64_t offset,
                                                                 httplib::DataSink& sink) -> bool {
        if (*stopping || offset >= cutAt) return false;
        const std::uint64_t throttle = throttleOf->load();
        std::size_t want = kChunk;
        if (throttle > 0) want = static_cast<std::size_t>(std::clamp<std::uint64_t>(throttle / 10, 1024, kChunk));
        want = static_cast<std::size_t>(std::min<std::uint64_t>({want, size - offset, cutAt - offset}));
        std::string buf(want, '\0');
        ssize_t n = ::pread(file->fd, buf.data(), want, static_cast<off_t>(start + offset));
        if (n <= 0) return false;
        if (throttle > 0) {
            std::this_thread::sleep_for(
                std::chrono::duration<double>(static_cast<double>(n) / static_cast<double>(throttle)));
        }
        return sink.write(buf.data(), static_cast<std::size_t>(n));
    };
    const std::string type = mimeTypeFor(e->name);
    if (owner.chunked_) {
        res.set_chunked_content_provider(type, [step, size](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= size) {
                sink.done();
                return true;
            }
            return step(offset, sink);
        });
    } else {
        res.set_content_provider(
            static_cast<std::size_t>(size), type,
            [step](std::size_t offset, std::size_t, httplib::DataSink& sink) { return step(offset, sink); });
    }
}

}  // namespace cloudemu

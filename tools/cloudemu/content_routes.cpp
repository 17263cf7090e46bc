// File content: streamed from disk with or without a length, optionally
// throttled, optionally cut off halfway.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"

namespace cloudemu {

namespace {

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr std::size_t kChunk = 256 * 1024;

}  // namespace

void Emulator::Impl::content(int service, const std::string& treePath, httplib::Response& res, bool drop) {
    auto e = tree.stat(treePath.empty() ? "/" : treePath);
    if (!e || e->isDir) return error(service, 404, res, treePath);
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(tree.realPath(e->path).c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) return error(service, 404, res, treePath);
    if (service == Dropbox) {
        res.set_header("x-dropbox-metadata", JsonObject()
                                                 .str("size", humanSize(e->size))
                                                 .str("rev", tree.revision(Dropbox, *e))
                                                 .num("bytes", static_cast<std::int64_t>(e->size))
                                                 .str("modified", rfc1123Date(e->mtime))
                                                 .str("path", e->path)
                                                 .boolean("is_dir", false)
                                                 .str("mime_type", mimeTypeFor(e->name))
                                                 .done());
    }
    const std::uint64_t size = e->size;
    const std::uint64_t throttle = owner.throttle_;
    const std::uint64_t cutAt = drop ? size / 2 : UINT64_MAX;
    std::atomic<bool>* stopping = &this->stopping;
    // One step: read the next piece at `offset` and hand it over; false ends
    // the reply early (hang-up, or the server stopping).
    auto step = [file, size, throttle, cutAt, stopping](std::uint64_t offset, httplib::DataSink& sink) -> bool {
        if (*stopping || offset >= cutAt) return false;
        std::size_t want = kChunk;
        if (throttle > 0) want = static_cast<std::size_t>(std::clamp<std::uint64_t>(throttle / 10, 1024, kChunk));
        want = static_cast<std::size_t>(std::min<std::uint64_t>({want, size - offset, cutAt - offset}));
        std::string buf(want, '\0');
        ssize_t n = ::pread(file->fd, buf.data(), want, static_cast<off_t>(offset));
        if (n <= 0) return false;
        if (throttle > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(n) / static_cast<double>(throttle)));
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
        res.set_content_provider(static_cast<std::size_t>(size), type,
                                 [step](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return step(offset, sink);
                                 });
    }
}

}  // namespace cloudemu

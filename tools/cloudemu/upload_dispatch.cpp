// Requests with a body: an upload streams through its service's handler,
// the rest are read whole, up to a cap, and answered as any other request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cloudemu/emulator_impl.h"
#include "cloudemu/upload_routes.h"

namespace cloudemu {

namespace {

constexpr std::size_t kPayloadCap = 16 * 1024 * 1024;

}  // namespace

StreamedUpload streamedUploadFor(const httplib::Request& req, int& service) {
    const std::string& p = req.path;
    const std::string& m = req.method;
    service = -1;
    if (m == "PUT" && p == "/1/chunked_upload") return service = Dropbox, dropboxChunk;
    if (m == "POST" && p == "/api/2.0/files/content") return service = Box, boxUpload;
    if (m == "PUT" && p == "/upload/drive/v2/files" && req.has_param("upload_id"))
        return service = GoogleDrive, googleDrivePiece;
    if (m == "PUT" && startsWith(p, "/v5.0/") && p.find("/files/") != std::string::npos)
        return service = SkyDrive, skyDriveUpload;
    return nullptr;
}

int openForAppend(const std::string& file) { return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); }

std::string folderOnDisk(const FileTree& tree, const std::string& treePath) {
    auto e = tree.stat(treePath);
    if (!e || !e->isDir) return {};
    return tree.realPath(e->path);
}

void Emulator::Impl::handleWithBody(const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
    int service = -1;
    if (StreamedUpload upload = streamedUploadFor(req, service)) return handleUpload(service, upload, req, res, reader);
    // The server's own request: the body read here is put where its
    // handlers would have found it.
    auto& r = const_cast<httplib::Request&>(req);
    bool tooLarge = false;
    auto collect = [&](const char* data, std::size_t n) {
        if (r.body.size() + n > kPayloadCap) return !(tooLarge = true);
        r.body.append(data, n);
        return true;
    };
    if (req.is_multipart_form_data()) reader([](const httplib::MultipartFormData&) { return true; }, collect);
    else reader(collect);
    if (tooLarge) {
        record({req.method, req.path, req.target, req.get_header_value("Authorization"), {}, 413, false});
        error(serviceOfPath(req.path), 413, res, req.path);
        // The rest of the body is still on its way.
        res.set_header("Connection", "close");
        return;
    }
    if (req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0)
        for (auto& [k, v] : parseForm(req.body)) r.params.emplace(k, v);
    handle(req, res);
}

void Emulator::Impl::handleUpload(int service, StreamedUpload upload, const httplib::Request& req,
                                  httplib::Response& res, const httplib::ContentReader& reader) {
    const_cast<httplib::Request&>(req).ranges.clear();
    // The body is not kept: it may be as large as the disk.
    RequestRecord rec{req.method, req.path, req.target, req.get_header_value("Authorization"), {}, 0, false};
    waitWhileHeld(req.path);
    FaultRule fault = takeFault(req.method, req.path);
    if (fault.cut == Fault::Hangup) {
        rec.dropped = true;
        record(std::move(rec));
        hangUp(req, res);
        return;
    }
    UploadBody body(req, reader, owner.uploadThrottle_, fault.cut == Fault::DropMidway);
    if (fault.status != 0) {
        error(service, fault.status, res, req.path);
    } else {
        upload(*this, req, res, body);
        res.body = rewritten(req.path, std::move(res.body));
    }
    if (body.cut()) {
        rec.dropped = true;
        record(std::move(rec));
        hangUp(req, res);
        return;
    }
    // Whatever the handler left unread, so that the connection stays usable;
    // the server marks a body it could not read as a 400 of its own, which
    // is not the reply already decided.
    const int decided = res.status;
    body.discard();
    res.status = decided;
    if (res.status == -1) res.status = 200;
    rec.status = res.status;
    record(std::move(rec));
}

int Emulator::Impl::expectContinue(const httplib::Request& req, httplib::Response& res) {
    int service = -1;
    if (!streamedUploadFor(req, service) || authorized(service, req, res)) return 100;
    // Refused before the body is sent at all.
    record({req.method, req.path, req.target, req.get_header_value("Authorization"), {}, res.status, false});
    return res.status;
}

}  // namespace cloudemu

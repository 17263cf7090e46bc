#pragma once
// Uploads and new folders of each service (upload_<word>.cpp). An upload
// whose body may be large is "streamed": its handler runs once the headers
// are in and reads the body itself through an UploadBody; the small
// requests (a commit, a session's start, a new folder) come through each
// service's routes like any other, their bodies read already.
#include <httplib.h>

#include <string>

#include "cloudemu/emulator_impl.h"
#include "cloudemu/json_writer.h"
#include "cloudemu/upload_body.h"
#include "cloudemu/upload_sessions.h"

namespace cloudemu {

// A StreamedUpload (emulator_impl.h) answers a streamed upload; when the
// body was cut the emulator hangs up instead of sending the reply.
// The handler of a streamed upload and its service, or null for a request
// that is not one.
StreamedUpload streamedUploadFor(const httplib::Request& req, int& service);

void dropboxChunk(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body);
void boxUpload(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body);
void googleDrivePiece(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body);
void skyDriveUpload(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res, UploadBody& body);

// The small requests, called from each service's routes; false when the
// request is none of them.
bool dropboxUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);
bool boxUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);
bool googleDriveUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);
bool skyDriveUploadRoutes(Emulator::Impl& emu, const httplib::Request& req, httplib::Response& res);

// Dropbox's metadata of one entry, as /1/metadata gives it (routes_dropbox.cpp).
JsonObject dropboxMetadata(const FileTree& tree, const TreeEntry& e);

// Opens a file of the store for appending; -1 when it cannot.
int openForAppend(const std::string& file);
// Where a tree folder is on disk, or empty when it is no folder of the tree.
std::string folderOnDisk(const FileTree& tree, const std::string& treePath);

}  // namespace cloudemu

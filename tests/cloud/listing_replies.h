/*
 * Pairs constant reply texts with the service whose reader takes them. A test either picks one
 * reply by name and checks its exact records, or walks kEvery and compares two readings of the
 * same body. The expected records stand in the tests, so a value changed here has to be changed
 * there too.
 */
#pragma once
// One listing reply of each service, read by the listing tests: folders and
// files, with and without revisions, ids and download addresses; names that
// need escaping in XML, UTF-16 in a binary list, and a natural order of
// their numbers.
#include "cloud/service.h"

namespace listing_replies {

struct Reply {
    int service;
    const char* body;
};

// Only a true boolean makes a folder: "c", with the text "yes", is listed as a file.
inline constexpr Reply kDropbox = {bl::kDropbox, R"({"hash":"h42","contents":[
    {"path":"/Photos/b.jpg","is_dir":false,"bytes":12,"rev":"r1","modified":"Tue, 05 Feb 2013 10:12:46 +0000"},
    {"path":"/Photos/Trips","is_dir":true,"bytes":0,"modified":"Tue, 05 Feb 2013 10:12:46 -0800"},
    {"path":"/Photos/a.jpg","bytes":3,"modified":"not a date"},
    {"path":"/Photos/c","is_dir":"yes","bytes":1},
    {"path":"/Photos/d & <e>.jpg","is_dir":false,"bytes":12,"rev":"r2","modified":"Tue, 05 Feb 2013 10:12:46 +0000"},
    {"path":"/Photos/Übersicht 10.pdf","bytes":3,"rev":"r3","modified":"Wed, 06 Feb 2013 10:12:46 +0000"},
    {"path":"/Photos/Übersicht 9.pdf","bytes":3,"modified":"Wed, 06 Feb 2013 10:12:46 +0000"}
]})"};

// The total equals the four entries, so no further page is asked for.
inline constexpr Reply kBox = {bl::kBox, R"({"total_count":4,"entries":[
    {"type":"file","id":"11","name":"Report.pdf","size":2048,"sha1":"abc","content_modified_at":"2013-02-05T10:12:46-08:00"},
    {"type":"folder","id":"12","name":"Docs","size":0,"content_modified_at":"2013-02-05T18:12:46Z"},
    {"type":"web_link","id":13,"name":"link","size":"7"},
    {"type":"file","id":"14","name":"日本語.txt","size":-7}
]})"};

// The unreadable size "x12" comes out as 0.
inline constexpr Reply kDrive = {bl::kGoogleDrive, R"({"items":[
    {"mimeType":"text/plain","title":"notes.txt","fileSize":"123456789012","etag":"\"e1\"","id":"f1",
     "modifiedDate":"2013-02-05T18:12:46.123Z","downloadUrl":"https://dl.example/f1"},
    {"mimeType":"application/vnd.google-apps.folder","title":"Shared","id":"d1","modifiedDate":"2013-02-05T18:12:46.000Z"},
    {"mimeType":"application/vnd.google-apps.document","title":"Doc","id":"g1","fileSize":"x12"}
]})"};

// A folder is told by having "count" at all, even as 0 or null.
inline constexpr Reply kSkyDrive = {bl::kSkyDrive, R"({"data":[
    {"id":"file.1","name":"photo.jpg","size":10,"updated_time":"2013-02-05T10:12:46+0000"},
    {"id":"folder.1","name":"Empty","count":0,"size":0,"updated_time":"2013-02-05T10:12:46+0000"},
    {"id":"folder.2","name":"Nulls","count":null}
]})"};

// Tests over this list need two records or more in each reply, one of them a file.
inline constexpr Reply kEvery[] = {kDropbox, kBox, kDrive, kSkyDrive};

}  // namespace listing_replies

#include "foundation/plist.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "foundation/collections.h"
#include "foundation/fd_io.h"
#include "foundation/plist_binary_reader.h"
#include "foundation/plist_xml_nesting.h"
#include "foundation/text_encoding.h"

namespace foundation {

namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct CFree {
    void operator()(void* p) const { std::free(p); }
};

// libplist keeps whether an integer was written unsigned (16 bytes in binary,
// a big positive number in XML) only inside the node; its XML writer shows
// it, so ask that for the rare integers whose top bit is set.
bool integerIsUnsigned(plist_t node) {
    PlistPtr copy(plist_copy(node));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(copy.get(), &xml, &length);
    if (!xml) return false;
    std::unique_ptr<char, CFree> owned(xml);
    std::string_view text(xml, length);
    auto at = text.find("<integer>");
    return at != std::string_view::npos && at + 9 < text.size() && text[at + 9] != '-';
}

objc::Value convert(plist_t node, int depth, std::string* error) {
    const auto type = plist_get_node_type(node);
    if ((type == PLIST_ARRAY || type == PLIST_DICT) && depth >= kPropertyListMaxNesting) {
        if (error) *error = "property list nested too deeply";
        return {};
    }
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return objc::Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) && integerIsUnsigned(node))
                return objc::Value(u);
            return objc::Value(static_cast<long long>(static_cast<int64_t>(u)));
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return objc::Value(u);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return objc::Value(d);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            // The copying getter stops the process on a text that holds a
            // NUL (which a hostile file can spell); the pointer one does not.
            // Past the NUL the reader keeps nothing reliable: the text ends there.
            if (plist_get_node_type(node) == PLIST_STRING) {
                uint64_t length = 0;
                const char* p = plist_get_string_ptr(node, &length);
                return objc::Value(p ? wellFormedUTF8({p, strnlen(p, static_cast<std::size_t>(length))})
                                     : std::string());
            }
            char* s = nullptr;
            plist_get_key_val(node, &s);
            std::unique_ptr<char, CFree> owned(s);
            return objc::Value(wellFormedUTF8(s ? s : ""));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            return NSData::create(std::string(p ? p : "", p ? length : 0));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // libplist splits a date by truncation and drops the fraction's sign;
            // before 2001 the fraction belongs below the whole seconds. (Within
            // the first second before 2001 the sign is lost altogether.)
            double whole = static_cast<double>(sec), fraction = static_cast<double>(usec) / 1e6;
            return NSDate::create(sec < 0 && usec > 0 ? whole - fraction : whole + fraction);
        }
        case PLIST_ARRAY: {
            auto array = NSArray::create();
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            std::unique_ptr<void, CFree> ownedIter(it);
            // Arrays read from binary are linked lists: walk, never index.
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item) break;
                objc::Value v = convert(item, depth + 1, error);
                if (v.isNil()) return {};
                array->addObject(v);
            }
            return array;
        }
        case PLIST_DICT: {
            auto dict = NSDictionary::create();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, CFree> ownedIter(it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                std::unique_ptr<char, CFree> ownedKey(key);
                if (!item) break;
                objc::Value v = convert(item, depth + 1, error);
                if (v.isNil()) return {};
                // A malformed key reads as the writers would store it, so keys
                // keep one order (and one identity) from the first save on.
                dict->map().insert_or_assign(wellFormedUTF8(key ? key : ""), v);
            }
            return dict;
        }
        default:
            if (error) *error = "property list holds a value of unknown type";
            return {};
    }
}

}  // namespace

Result<objc::Value> readPropertyList(std::string_view bytes) {
    if (bytes.empty()) return Failure{"empty input is not a property list"};
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return Failure{"property list too large"};
    auto direct = readBinaryPropertyList(bytes);
    if (direct) return direct;
    // A binary file our reader refuses is malformed: libplist would be asked
    // to read it only to stop the process on one of its assertions.
    if (bytes.substr(0, 6) == "bplist") return Failure{"malformed binary property list"};
    // The general reader recurses as deep as the file nests, building and
    // freeing its tree: the nesting is checked before it sees the text.
    FOUNDATION_TRY(checkXMLPropertyListNesting(bytes, kPropertyListMaxNesting));
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return Failure{"not a property list"};
    PlistPtr owned(root);
    std::string why;
    objc::Value v = convert(root, 0, &why);
    if (v.isNil()) return Failure{why.empty() ? "malformed property list" : why};
    return v;
}

Result<void> writeFileAtomically(const std::string& realPath, std::string_view bytes, mode_t mode) {
    auto slash = realPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : realPath.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
    if (base.empty()) return Failure::fromErrno("cannot write " + realPath, EISDIR);
    // Hidden, so a folder listing taken meanwhile does not show it.
    std::string temp = dir + "/." + base + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0) return Failure::fromErrno("cannot write " + realPath, errno);

    auto fail = [&]() -> Result<void> {
        int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return Failure::fromErrno("cannot write " + realPath, saved);
    };
    if (::fchmod(fd, mode) != 0) return fail();
    if (auto written = writeAll(fd, bytes); !written) {
        errno = written.error().code;
        return fail();
    }
    if (::fsync(fd) != 0) return fail();
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) return fail();
    if (::rename(temp.c_str(), realPath.c_str()) != 0) return fail();
    // Make the rename itself durable; a failure here loses nothing already written.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace foundation

/*
 * Checks the property list writers and readers against themselves and against Python's plistlib,
 * and checks the atomic file writer. The comparisons mostly go through dump, which turns a value
 * into one canonical text, and a Python prelude prints the same text, so agreement between the two
 * languages is plain string equality. Tests that need Python skip themselves when havePython says
 * no, and exchange files through a TempDir that is deleted when the test ends. Damaged or
 * unsuitable input must come back as an error result rather than a crash.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "foundation/collections.h"
#include "foundation/fd_io.h"
#include "foundation/plist.h"
#include "foundation/plist_binary_reader.h"

using foundation::NSArray;
using foundation::NSData;
using foundation::NSDate;
using foundation::NSDictionary;
using objc::Ref;
using objc::Value;
namespace fs = std::filesystem;

namespace {

// Lowercase hex, two digits a byte, the form Python's hex() gives, so 0xA1 becomes "a1". The loop
// variable is unsigned: with a signed char, a byte of 0x80 or more would shift to a negative
// index.
std::string hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// A canonical text of a value that keeps every kind apart. Unsigned values
// that fit a signed integer are ordinary integers in a property list.
std::string dump(const Value& v) {
    // std::get_if matches the exact type held, so true gives "b:1" and is not confused with the
    // integer 1, "i:1". Kinds kept as objects fall through to the as<> tests further down.
    const auto& s = v.storage();
    if (auto* b = std::get_if<bool>(&s)) return *b ? "b:1" : "b:0";
    if (auto* i = std::get_if<std::int64_t>(&s)) return "i:" + std::to_string(*i);
    // The limit is 2^63 - 1. An unsigned 7 prints as "i:7", the same text as a signed 7, while
    // 2^63 prints as "u:9223372036854775808". The Python d() splits at the same place.
    if (auto* u = std::get_if<std::uint64_t>(&s)) return (*u > uint64_t(INT64_MAX) ? "u:" : "i:") + std::to_string(*u);
    // Reals are compared by their bits, so rounding shows up and -0.0 stays apart from 0.0: 1.5
    // gives "r:3ff8000000000000" and -0.0 gives "r:8000000000000000". The bytes are taken from the
    // highest down to match struct.pack('>d') on the Python side.
    if (auto* d = std::get_if<double>(&s)) {
        uint64_t bits = std::bit_cast<uint64_t>(*d);
        std::string be;
        for (int k = 7; k >= 0; --k) be += char((bits >> (8 * k)) & 0xFF);
        return "r:" + hex(be);
    }
    // The byte length in front keeps the text unambiguous when a string itself contains commas or
    // brackets: "a,b" becomes "s3:a,b". The length counts UTF-8 bytes, not characters, and Python
    // encodes before it counts for the same reason.
    if (auto* str = std::get_if<std::string>(&s)) return "s" + std::to_string(str->size()) + ":" + *str;
    if (auto* data = v.as<NSData>()) return "d:" + hex(data->bytes());
    // Dates become whole microseconds since 1 January 2001, so -86400.5 seconds gives
    // "t:-86400500000". Rounding absorbs the small error of the multiplication, and Python counts
    // from the same reference date.
    if (auto* date = v.as<NSDate>())
        return "t:" + std::to_string(std::llround(date->timeIntervalSinceReferenceDate() * 1e6));
    if (auto* a = v.as<NSArray>()) {
        std::string out = "[";
        for (auto& x : a->items()) out += dump(x) + ",";
        return out + "]";
    }
    // Entries come out in the order map() yields them. The Python side sorts by the UTF-8 bytes of
    // the key, so the two texts agree only while map() iterates in that byte order.
    if (auto* d = v.as<NSDictionary>()) {
        std::string out = "{";
        for (auto& [k, x] : d->map()) out += "s" + std::to_string(k.size()) + ":" + k + "=" + dump(x) + ",";
        return out + "}";
    }
    // Nil and unsupported kinds get texts of their own. A failed read replaced by an empty Value
    // therefore shows as "nil" in a comparison and does not pass for real data.
    return v.isNil() ? "nil" : "?";
}

// The same canonical text, produced by Python's plistlib.
const char* kPyDump = R"PY(
import plistlib, struct, datetime, sys
def d(o):
    if isinstance(o, bool): return 'b:1' if o else 'b:0'
    if isinstance(o, int): return ('u:' if o > 2**63 - 1 else 'i:') + str(o)
    if isinstance(o, float): return 'r:' + struct.pack('>d', o).hex()
    if isinstance(o, str):
        b = o.encode('utf-8'); return 's%d:' % len(b) + o
    if isinstance(o, bytes): return 'd:' + o.hex()
    if isinstance(o, datetime.datetime):
        return 't:%d' % ((o - datetime.datetime(2001, 1, 1)) // datetime.timedelta(microseconds=1))
    if isinstance(o, list): return '[' + ''.join(d(x) + ',' for x in o) + ']'
    if isinstance(o, dict):
        items = sorted(o.items(), key=lambda kv: kv[0].encode('utf-8'))
        return '{' + ''.join('s%d:' % len(k.encode('utf-8')) + k + '=' + d(v) + ',' for k, v in items) + '}'
    return '?'
)PY";

// Owns a fresh directory for one test and deletes it with its contents on destruction, including
// when a fatal assertion returns early. Files should be closed before the object goes out of
// scope.
class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "plist-test-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place and returns a pointer into t, so t must
        // be a writable local string, and the name is copied into path_ before t goes away.
        path_ = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Tries to import plistlib in a child interpreter and takes exit status 0 as yes. The static makes
// the probe run once per process, however many tests ask.
bool havePython() {
    static const bool have = std::system("python3 -c 'import plistlib' >/dev/null 2>&1") == 0;
    return have;
}

// Runs the canonical text prelude followed by body, and returns what was printed without trailing
// newlines, since print adds one that dump does not. The script lives in dir, so a body can find
// neighbouring files through sys.argv[0].
std::string runPython(const TempDir& dir, const std::string& body) {
    std::string script = dir / "script.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it. A named stream would still hold buffered text when popen
    // runs.
    std::ofstream(script) << kPyDump << body;
    // Standard error is merged into the output, so a Python traceback becomes part of the returned
    // text and shows in the message of the failing comparison.
    std::string cmd = "python3 " + script + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A failed read gives an empty string, which then fails in the caller's parse or comparison
// instead of stopping here.
std::string readFile(const std::string& path) { return foundation::readWholeFile(path).valueOr(""); }

Ref<NSDictionary> dict(std::initializer_list<std::pair<const std::string, Value>> kv) {
    return NSDictionary::create(NSDictionary::Map(kv));
}
Ref<NSArray> array(std::vector<Value> items) { return NSArray::create(std::move(items)); }

// One value with every kind and the edges of each.
Value everything() {
    // Holds all 256 byte values, zero included, so data that was cut at a zero byte or changed as
    // text would no longer match.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    // The integers sit on both sides of the one, two and four byte limits (255 and 256, 65535 and
    // 65536, 4294967295 and 4294967296). The unsigned 7 fits a signed integer and must come back
    // as an ordinary one. The keys and strings include non-ASCII text, and "<&>" needs escaping in
    // XML.
    return dict({
        {"bools", array({true, false})},
        {"ints", array({0, 1, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, -1, -128, -65537,
                        std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()})},
        {"unsigned", array({uint64_t(INT64_MAX) + 1, std::numeric_limits<uint64_t>::max(), uint64_t(7)})},
        {"reals", array({0.0, -0.0, 0.1, -2.5e-300, 1e308, 3.0})},
        {"dates", array({NSDate::create(0), NSDate::create(-86400.5), NSDate::create(745000000.25)})},
        {"data", array({NSData::create(), NSData::create(bytes)})},
        {"strings", array({"", "ascii", std::string(20, 'x'), "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
                           "emoji \xf0\x9f\x98\x80", "<&>"})},
        {"empty", array({NSArray::create(), NSDictionary::create()})},
        {"nested", dict({{"deeper", array({dict({{"k", "v"}}), array({array({})})})}})},
        {"\xc3\xbc"
         "nicode key",
         1},
    });
}

TEST(BinaryPlist, RoundTripsEveryKindThroughLibplist) {
    Value v = everything();
    auto bytes = foundation::writeBinaryPropertyList(v);
    ASSERT_TRUE(bytes) << bytes.error().message();
    ASSERT_EQ(bytes->substr(0, 8), "bplist00");
    auto read = foundation::readPropertyList(*bytes);
    ASSERT_TRUE(read) << read.error().message();
    Value back = *read;
    EXPECT_EQ(dump(back), dump(v));
    auto* u = back.as<NSDictionary>()->objectForKey("unsigned").as<NSArray>();
    ASSERT_NE(u, nullptr);
    // dump already tells large unsigned values apart by their text. These checks look at the Value
    // itself: 2^64 - 1 must still be unsigned after reading, while the unsigned 7 comes back
    // signed because the file stores it as an ordinary integer.
    EXPECT_TRUE(u->objectAtIndex(1).isUnsigned());
    EXPECT_EQ(u->objectAtIndex(1).toUInt(), std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(u->objectAtIndex(2).isUnsigned());
}

// Puts a value with no container around it at the top of the file. A failed read becomes an empty
// Value through valueOr, dumps as "nil" and matches none of the cases.
TEST(BinaryPlist, ScalarRootsRoundTrip) {
    const Value cases[] = {Value(true),
                           Value(-5),
                           Value(std::numeric_limits<uint64_t>::max()),
                           Value(1.5),
                           Value("x"),
                           Value(NSData::create("abc")),
                           Value(NSDate::create(12.0))};
    for (const Value& v : cases) {
        Value back = foundation::readPropertyList(foundation::writeBinaryPropertyList(v).value()).valueOr({});
        EXPECT_EQ(dump(back), dump(v));
    }
}

// The low four bits of the marker are the power of two of the payload size: 0x10 means 1 byte,
// 0x12 means 4, 0x14 means 16. Negative numbers take 8 bytes even when small, so -1 uses 0x13, and
// values past 2^63 - 1 need the 16-byte form.
TEST(BinaryPlist, IntegersTakeTheSmallestWidth) {
    struct Case {
        Value v;
        unsigned char marker;
        std::size_t payload;
    } cases[] = {
        {0, 0x10, 1},     {255, 0x10, 1},          {256, 0x11, 2}, {65535, 0x11, 2},
        {65536, 0x12, 4}, {4294967296LL, 0x13, 8}, {-1, 0x13, 8},  {std::numeric_limits<uint64_t>::max(), 0x14, 16},
    };
    for (const auto& c : cases) {
        std::string bytes = foundation::writeBinaryPropertyList(c.v).value();
        // Header, object, offset table and trailer come to more than 41 bytes, so this guards the
        // read of bytes[8], where the first object starts right after the 8-byte header.
        ASSERT_GT(bytes.size(), 9u + 32u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[8]), c.marker) << dump(c.v);
        // Object, then a one-entry offset table, then the 32-byte trailer.
        EXPECT_EQ(bytes.size(), 8 + 1 + c.payload + 1 + 32) << dump(c.v);
    }
}

TEST(BinaryPlist, RepeatedStringsAndScalarsAreStoredOnce) {
    std::vector<Value> items;
    // Gives 500 strings and 500 integers but only two distinct values, so with the array itself
    // the file should hold three objects.
    for (int i = 0; i < 1000; ++i) items.push_back(i % 2 ? Value("a long repeated string") : Value(42));
    std::string bytes = foundation::writeBinaryPropertyList(NSArray::create(items)).value();
    // Trailer: the object count is the 8 bytes after the first 8.
    uint64_t objects = 0;
    // The trailer is the last 32 bytes, so its second group of 8 starts at size - 32 + 8, which is
    // size - 24. The number is big-endian, and the cast to unsigned char stops a high byte from
    // being sign-extended into the sum.
    for (int k = 0; k < 8; ++k) objects = (objects << 8) | static_cast<unsigned char>(bytes[bytes.size() - 24 + k]);
    EXPECT_EQ(objects, 3u);
    Value back = foundation::readPropertyList(bytes).valueOr({});
    EXPECT_EQ(dump(back), dump(NSArray::create(items)));
}

TEST(BinaryPlist, RefusesWhatAPropertyListCannotHold) {
    auto cyclic = NSArray::create();
    cyclic->addObject(cyclic);
    auto deep = NSArray::create();
    // top keeps hold of the outermost array while deep moves inward, so after the loop top
    // contains 600 further levels of arrays.
    Value top = deep;
    for (int i = 0; i < 600; ++i) {
        auto next = NSArray::create();
        deep->addObject(next);
        deep = next;
    }
    const Value cases[] = {
        Value(), array({Value()}), Value(objc::CGPoint{1, 2}), cyclic, top, Value(objc::make<objc::NSObject>())};
    for (const Value& v : cases) {
        // Both writers have the same signature, so one loop can hold them to the same refusals. An
        // error must also carry a message, not just be false.
        for (auto write : {foundation::writeBinaryPropertyList, foundation::writeXMLPropertyList}) {
            auto bytes = write(v);
            EXPECT_FALSE(bytes) << dump(v);
            if (!bytes) {
                EXPECT_FALSE(bytes.error().message().empty());
            }
        }
    }
    cyclic->removeAllObjects();  // break the cycle so it can be freed
}

// The same array appears twice side by side but not inside itself. A writer that refused a
// container merely because it had met it before would fail here; only a container found within
// itself is a cycle.
TEST(BinaryPlist, SharedContainerIsNotACycle) {
    auto shared = array({"s"});
    Value v = array({shared, shared});
    Value back = foundation::readPropertyList(foundation::writeBinaryPropertyList(v).value()).valueOr({});
    EXPECT_EQ(dump(back), "[[s1:s,],[s1:s,],]");
}

TEST(XMLPlist, RoundTripsEveryKindThroughLibplist) {
    // XML dates carry whole seconds only.
    Value v = everything();
    // Replaces the fractional dates of everything(), such as -86400.5, which would lose their
    // fraction in XML and make the two dumps differ.
    v.as<NSDictionary>()->setObjectForKey(array({NSDate::create(0), NSDate::create(-86400), NSDate::create(745000000)}),
                                          "dates");
    auto back = foundation::readPropertyList(foundation::writeXMLPropertyList(v).value());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(dump(*back), dump(v));
}

TEST(ReadPlist, GarbageGivesNilAndAnError) {
    // A valid file to cut down: dropping its last 10 bytes leaves the header intact but damages
    // the 32-byte trailer. The other cases include a bare header and XML whose dict is not closed.
    std::string good = foundation::writeBinaryPropertyList(array({1, "two"})).value();
    const std::string cases[] = {"",
                                 "hello",
                                 "bplist00",
                                 good.substr(0, good.size() - 10),
                                 "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>",
                                 std::string(40, '\0')};
    for (const auto& bytes : cases) {
        auto read = foundation::readPropertyList(bytes);
        ASSERT_FALSE(read) << hex(bytes.substr(0, 16));
        EXPECT_FALSE(read.error().message().empty());
    }
}

TEST(PythonInterop, OurBinaryFilesReadByPlistlib) {
    if (!havePython()) GTEST_SKIP() << "python3 with plistlib not available";
    TempDir dir;
    Value v = everything();
    std::ofstream(dir / "ours.plist", std::ios::binary) << foundation::writeBinaryPropertyList(v).value();
    // plistlib parses our file on its own and prints the canonical text of what it found. A
    // mistake that our writer and reader share would pass a round trip but fail here.
    std::string out = runPython(dir,
                                "print(d(plistlib.load(open(sys.argv[0].replace('script.py','ours.plist'),'rb'))))\n");
    EXPECT_EQ(out, dump(v));
}

TEST(PythonInterop, OurXMLFilesReadByPlistlib) {
    if (!havePython()) GTEST_SKIP() << "python3 with plistlib not available";
    TempDir dir;
    // Smaller than everything(), with a whole-second date because XML has no fraction, and text
    // with the markup characters that the writer must escape.
    Value v = array({1, "a&b<c>", std::numeric_limits<uint64_t>::max(), -7, 2.5, NSDate::create(86400),
                     NSData::create("\x01\x02xyz"), dict({{"k", true}})});
    std::ofstream(dir / "ours.plist", std::ios::binary) << foundation::writeXMLPropertyList(v).value();
    std::string out = runPython(dir,
                                "print(d(plistlib.load(open(sys.argv[0].replace('script.py','ours.plist'),'rb'))))\n");
    EXPECT_EQ(out, dump(v));
}

TEST(PythonInterop, PlistlibFilesReadByUs) {
    if (!havePython()) GTEST_SKIP() << "python3 with plistlib not available";
    TempDir dir;
    std::string out = runPython(dir, R"PY(
import os
v = {'name': 'caf\u00e9 \U0001F600', 'n': [0, 255, 70000, -3, 2**63 - 1, 2**64 - 1], 'r': 0.25,
     'when': datetime.datetime(2020, 5, 17, 8, 30, 15), 'blob': bytes(range(40)),
     'list': [True, False, [], {}], 'deep': {'a': {'b': ['c'] * 20}}}
base = os.path.dirname(sys.argv[0])
with open(os.path.join(base, 'py.bin'), 'wb') as f: plistlib.dump(v, f, fmt=plistlib.FMT_BINARY)
with open(os.path.join(base, 'py.xml'), 'wb') as f: plistlib.dump(v, f, fmt=plistlib.FMT_XML)
print(d(v))
)PY");
    for (const char* name : {"py.bin", "py.xml"}) {
        auto v = foundation::readPropertyList(readFile(dir / name));
        // out is part of the message because, if the script failed and left no file, it holds the
        // Python traceback that explains the failed read.
        ASSERT_TRUE(v) << name << ": " << v.error().message() << " / " << out;
        EXPECT_EQ(dump(*v), out) << name;
    }
}

TEST(WriteFileAtomically, ReplacesContentsWithTheGivenMode) {
    TempDir dir;
    std::string path = dir / "file";
    // The old contents are longer than "new", so writing over the file in place without truncating
    // it would leave a tail behind.
    std::ofstream(path) << "old contents that are longer";
    // With an empty umask no permission bits are masked off, so a file created with wider
    // permissions than asked would show them. The mask belongs to the whole process and is put
    // back before the first assertion, which may return early.
    mode_t old = umask(0);
    auto written = foundation::writeFileAtomically(path, "new", 0600);
    umask(old);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(readFile(path), "new");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions along with the
    // setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // One entry means that the target is alone in the directory and no temporary file was left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomically, FailureLeavesNoPartialFile) {
    TempDir dir;
    // Renaming a file over a folder fails after the bytes were written.
    fs::create_directory(dir / "target");
    std::ofstream(dir / "target/inside") << "keep";
    auto overFolder = foundation::writeFileAtomically(dir / "target", std::string(100000, 'x'), 0644);
    ASSERT_FALSE(overFolder);
    EXPECT_NE(overFolder.error().code, 0);
    EXPECT_EQ(readFile(dir / "target/inside"), "keep");
    // Only the folder "target" may remain. A temporary file left after the failed rename would
    // make this 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // A missing folder.
    auto missing = foundation::writeFileAtomically(dir / "missing/file", "x", 0644);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    // The message must name the path, since ENOENT alone does not tell a user which file could not
    // be written.
    EXPECT_NE(missing.error().message().find("missing/file"), std::string::npos) << missing.error().message();
}

}  // namespace

namespace {

// The direct binary reader against files that plistlib writes: long counts,
// 16-byte integers, UTF-16 text with surrogate pairs, every scalar kind.
TEST(BinaryReader, ReadsWhatPlistlibWrites) {
    if (!havePython()) GTEST_SKIP() << "python3 with plistlib not available";
    TempDir dir;
    // Forty numbered keys plus eight more, the 300-character string and the 768-byte blob are all
    // past 14, the largest count that fits in a marker byte. 2**63 and 2**64 - 1 need 16-byte
    // integers.
    std::string out = runPython(dir, R"PY(
import os
v = {'k%02d' % i: i * 1000003 for i in range(40)}
v.update({'text': ['', 'x' * 300, 'caf\u00e9', '\U0001F600 smile', '\u65e5\u672c' * 20],
          'ints': [0, 1, 255, 256, 65535, 65536, 2**32, -1, -2**63, 2**63 - 1, 2**63, 2**64 - 1],
          'reals': [0.5, -1e-300, 1e300], 'flags': [True, False],
          'when': [datetime.datetime(1999, 12, 31, 23, 59, 59, 500000), datetime.datetime(2030, 1, 1)],
          'blobs': [b'', bytes(range(256)) * 3], 'many': list(range(100)), 'nest': [[[[{}]]]]})
with open(os.path.join(os.path.dirname(sys.argv[0]), 'py.bin'), 'wb') as f:
    plistlib.dump(v, f, fmt=plistlib.FMT_BINARY)
print(d(v))
)PY");
    auto v = foundation::readBinaryPropertyList(readFile(dir / "py.bin"));
    ASSERT_TRUE(v) << out;
    EXPECT_EQ(dump(*v), out);
}

TEST(BinaryReader, AgreesWithOurWriter) {
    Value v = everything();
    auto back = foundation::readBinaryPropertyList(foundation::writeBinaryPropertyList(v).value());
    ASSERT_TRUE(back);
    // plistEqual compares the values directly, without going through dump, which is used here only
    // for the message.
    EXPECT_TRUE(foundation::plistEqual(v, *back)) << dump(*back);
    // Containers read back are the reader's own, never shared with another
    // place that referred to the same stored object.
    auto shared = array({1});
    Value twice = array({Value(shared), Value(shared)});
    back = foundation::readBinaryPropertyList(foundation::writeBinaryPropertyList(twice).value());
    ASSERT_TRUE(back);
    auto* outer = back->as<NSArray>();
    ASSERT_TRUE(outer && outer->count() == 2);
    // Compares object identity, not contents: changing one returned array must not change the
    // other.
    EXPECT_NE(outer->objectAtIndex(0).object(), outer->objectAtIndex(1).object());
}

// Damaged files: every truncation and many corrupted bytes are refused or
// read without running outside the bytes; a container that holds itself is
// refused.
TEST(BinaryReader, DamagedFilesAreRefusedSafely) {
    std::string good = foundation::writeBinaryPropertyList(everything()).value();
    // The loop stops before the full size, so each n really cuts something off. With fewer than 8
    // bytes the header is incomplete and the reader says it is not a binary list; from 8 on, where
    // the whole header is present, it must report a malformed one.
    for (std::size_t n = 0; n < good.size(); ++n) {
        auto cut = foundation::readBinaryPropertyList(std::string_view(good).substr(0, n));
        ASSERT_FALSE(cut) << n;
        EXPECT_EQ(cut.error().message(), n < 8 ? "not a binary property list" : "malformed binary property list") << n;
    }
    // Starts after the 8-byte header, so the damage gets past the format check and reaches
    // objects, offsets and trailer. The result is not asserted because some changes still leave a
    // valid file, for example one different letter in a string.
    for (std::size_t i = 8; i < good.size(); ++i)
        for (unsigned char flip : {0x01, 0x10, 0x80, 0xFF}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            (void)foundation::readBinaryPropertyList(bad);  // must neither crash nor read past the end
        }
    // Object 0: an array of one reference, to object 0.
    std::string cyclic = "bplist00";
    cyclic += "\xA1\x00";
    cyclic += '\x08';  // offset table: object 0 at 8
    std::string trailer(32, '\0');
    trailer[6] = 1;    // offset width
    trailer[7] = 1;    // reference width
    trailer[15] = 1;   // one object
    trailer[31] = 10;  // offset table at 10
    cyclic += trailer;
    EXPECT_FALSE(foundation::readBinaryPropertyList(cyclic));
    EXPECT_FALSE(foundation::readPropertyList(cyclic));
}

}  // namespace

namespace {

// A damaged binary file once reached libplist, whose assertions end the process.
TEST(PlistDamage, ADamagedBinaryFileIsRefusedNotFatal) {
    const unsigned char bytes[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0, 0, 0,    0,    0,    0, 0x20, 0, 0x5c, 0, 0, 0,   0,
        0,    0,    0,    0,    0xff, 0xff, 0,    0,    0, 0, 0,    0,    0,    0, 0,    0, 0,    0, 0, 0,   0,
        0,    0,    0,    0,    0x02, 0x74, 0,    0,    0, 0, 0x01, 0x08, 0x3b, 0, 0,    0, 0,    0, 0, 0,   0x01,
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0,    0,    0,    0, 0,    0, 0,    0, 0, 0x25};
    // The length is passed explicitly because the data contains zero bytes; a string_view built
    // from the pointer alone would end at the first of them.
    auto v = foundation::readPropertyList(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    ASSERT_FALSE(v);
    EXPECT_FALSE(v.error().message().empty());
}

}  // namespace

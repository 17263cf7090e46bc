// Property lists from outside (configuration and settings files that a user
// or another program may have written) may nest without end, hold one
// enormous text or a million tiny containers: each reads as a value or as
// an error, never as a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "foundation/plist.h"
#include "json/hostile_texts.h"
#include "json/nesting_depth.h"

using foundation::NSArray;
using foundation::NSDictionary;
using hostile::depthOf;
using hostile::repeat;
using objc::Value;

namespace {

constexpr int kLimit = foundation::kPropertyListMaxNesting;

std::string xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}
std::string xmlArrays(std::size_t levels) { return xml(repeat("<array>", levels) + repeat("</array>", levels)); }
std::string xmlDicts(std::size_t levels) {
    return xml(repeat("<dict><key>k</key>", levels) + "<true/>" + repeat("</dict>", levels));
}

void putBE(std::string& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A binary property list from its objects' bytes, references four bytes
// wide, object 0 on top.
std::string binary(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects.size());
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const std::uint64_t table = out.size();
    for (auto o : offsets) putBE(out, o, 4);
    out.append(6, '\0');
    out += '\x04';  // offset width
    out += '\x04';  // reference width
    putBE(out, objects.size(), 8);
    putBE(out, 0, 8);
    putBE(out, table, 8);
    return out;
}
std::string ref(std::uint64_t r) {
    std::string s;
    putBE(s, r, 4);
    return s;
}
// An array marker and its count, inline or as an integer after it.
std::string arrayHead(std::uint64_t count, char marker = '\xA0') {
    if (count < 15) return std::string(1, static_cast<char>(marker | static_cast<char>(count)));
    std::string s(1, static_cast<char>(marker | 0x0F));
    s += '\x12';
    putBE(s, count, 4);
    return s;
}
// `levels` arrays, each holding the next.
std::string binaryArrays(std::size_t levels) {
    std::vector<std::string> objects(levels);
    for (std::size_t i = 0; i + 1 < levels; ++i) objects[i] = arrayHead(1) + ref(i + 1);
    objects[levels - 1] = arrayHead(0);
    return binary(objects);
}

TEST(HostilePropertyLists, DeepFilesReadToTheLimitAndAreRefusedPastIt) {
    struct Case {
        const char* what;
        std::string bytes;
        int depth;  // of the value read; 0: refused
    } cases[] = {
        {"XML arrays at the limit", xmlArrays(kLimit), kLimit},
        {"XML dictionaries at the limit", xmlDicts(kLimit), kLimit},
        {"XML arrays one past", xmlArrays(kLimit + 1), 0},
        {"XML dictionaries one past", xmlDicts(kLimit + 1), 0},
        {"XML arrays a million deep", xmlArrays(1000000), 0},
        {"XML dictionaries a million deep", xmlDicts(1000000), 0},
        {"XML a million unclosed", xml(repeat("<array>", 1000000)), 0},
        {"XML closers hidden in comments", xml(repeat("<array><!-- </array> -->", 1000000)), 0},
        {"XML closers hidden in character data", xml(repeat("<array><![CDATA[</array>]]>", 1000000)), 0},
        {"XML a closer of the wrong kind", xml(repeat("<array>", 10) + "</dict>" + repeat("</array>", 9)), 0},
        {"binary arrays at the limit", binaryArrays(kLimit), kLimit},
        {"binary arrays a million deep", binaryArrays(1000000), 0},
        {"binary array that holds itself", binary({arrayHead(1) + ref(0)}), 0},
    };
    for (const auto& c : cases) {
        auto v = foundation::readPropertyList(c.bytes);
        if (c.depth) {
            ASSERT_TRUE(v) << c.what << ": " << v.error().message();
            EXPECT_EQ(depthOf(*v), c.depth) << c.what;
        } else {
            ASSERT_FALSE(v) << c.what;
            EXPECT_FALSE(v.error().message().empty()) << c.what;
        }
    }
    auto deep = foundation::readPropertyList(xmlArrays(1000000));
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().message().find("nested too deeply"), std::string::npos) << deep.error().message();
}

TEST(HostilePropertyLists, AHundredMegabyteText) {
    const std::size_t size = 100u << 20;
    for (bool asBinary : {false, true}) {
        std::string bytes;
        bytes.reserve(size + 64);
        if (asBinary) {
            std::string head = "\x5F\x12";
            putBE(head, size, 4);
            bytes = binary({head + std::string(size, 'x')});
        } else {
            bytes = xml("<string>" + std::string(size, 'x') + "</string>");
        }
        auto v = foundation::readPropertyList(bytes);
        ASSERT_TRUE(v && v->isString()) << asBinary << ": " << foundation::errorText(v);
        EXPECT_EQ(v->str().size(), size);
        // Cut short, the same file is an error.
        bytes.resize(bytes.size() / 2);
        auto cut = foundation::readPropertyList(bytes);
        ASSERT_FALSE(cut) << asBinary;
        EXPECT_FALSE(cut.error().message().empty());
    }
}

TEST(HostilePropertyLists, AMillionEmptyDictionaries) {
    constexpr std::size_t kCount = 1000000;
    std::vector<std::string> objects(kCount + 1, std::string(1, '\xD0'));
    objects[0] = arrayHead(kCount);
    objects[0].reserve(objects[0].size() + 4 * kCount);
    for (std::size_t i = 1; i <= kCount; ++i) objects[0] += ref(i);
    const std::string files[] = {
        xml("<array>" + repeat("<dict/>", kCount) + "</array>"),
        binary(objects),
    };
    for (const auto& bytes : files) {
        auto v = foundation::readPropertyList(bytes);
        auto* a = v ? v->as<NSArray>() : nullptr;
        ASSERT_TRUE(a) << foundation::errorText(v);
        ASSERT_EQ(a->count(), kCount);
        for (const Value& item : a->items()) {
            auto* d = item.as<NSDictionary>();
            ASSERT_TRUE(d && d->count() == 0);
        }
    }
}

}  // namespace

namespace {

TEST(HostilePropertyLists, ATextHoldingANulReadsWithoutStoppingTheProcess) {
    using namespace std::string_literals;
    const std::string text = xml("<dict><key>k</key><string>a\0b</string></dict>"s);
    auto v = foundation::readPropertyList(text);
    auto* d = v ? v->as<NSDictionary>() : nullptr;
    ASSERT_TRUE(d) << foundation::errorText(v);
    EXPECT_EQ(d->objectForKey("k").str(), "a");  // the text ends at the NUL
}

// A binary file whose one-byte ASCII texts hold bytes past 0x7F: each reads
// as U+FFFD, and saving what was read, then reading and saving again, gives
// the same bytes (a key once moved between saves).
TEST(HostilePropertyLists, AnASCIITextWithHighBytesReadsAsReplacementsAndSavesStably) {
    using namespace std::string_literals;
    // { "\xD5h": "ok" }: dict, key, value; offset table; trailer.
    std::string file = "bplist00"s + "\xD1\x01\x02"s + "\x52\xD5h"s + "\x52ok"s;
    const std::size_t table = file.size();
    file += "\x08\x0B\x0E"s;
    file += std::string(6, '\0') + "\x01\x01"s;
    for (std::uint64_t field : {std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{table}})
        for (int shift = 56; shift >= 0; shift -= 8) file.push_back(static_cast<char>(field >> shift));
    auto v = foundation::readPropertyList(file);
    auto* d = v ? v->as<NSDictionary>() : nullptr;
    ASSERT_TRUE(d) << foundation::errorText(v);
    EXPECT_EQ(d->objectForKey("\xEF\xBF\xBDh").str(), "ok");
    const auto once = foundation::writeBinaryPropertyList(*v);
    ASSERT_TRUE(once) << once.error().message();
    auto again = foundation::readPropertyList(*once);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(foundation::writeBinaryPropertyList(*again).valueOr({}), *once);
}

// An XML file whose texts and keys hold malformed UTF-8: each stray byte
// reads as U+FFFD, so the keys that a save writes in one order read back in
// that order, and a second save gives the same text. Raw, "host\xB7\x9Emes"
// sorted before "host\xEF"; as stored, it sorts after it.
TEST(HostilePropertyLists, AnXMLFileWithMalformedUTF8ReadsAsReplacementsAndSavesStably) {
    const std::string file = xml(
        "<dict><key>host\xB7\x9Emes</key><string>a\x87"
        "b</string>"
        "<key>host\xEF</key><string>\xE2\x82</string><key>hosts</key><string>caf\xC3\xA9</string></dict>");
    auto v = foundation::readPropertyList(file);
    auto* d = v ? v->as<NSDictionary>() : nullptr;
    ASSERT_TRUE(d) << foundation::errorText(v);
    const std::string bad = "\xEF\xBF\xBD";
    EXPECT_EQ(d->objectForKey("host" + bad + bad + "mes").str(), "a" + bad + "b");
    EXPECT_EQ(d->objectForKey("host" + bad).str(), bad + bad);
    EXPECT_EQ(d->objectForKey("hosts").str(), "caf\xC3\xA9");
    const auto once = foundation::writeXMLPropertyList(*v);
    ASSERT_TRUE(once) << once.error().message();
    auto again = foundation::readPropertyList(*once);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(foundation::writeXMLPropertyList(*again).valueOr({}), *once);
}

}  // namespace

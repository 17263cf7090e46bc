/*
 * Prints the device's cloud configuration as JSON on standard output and sends messages to
 * standard error. cmdConfig takes the device root from its arguments, then prints either the saved
 * property list or, when there is none, what a fresh account store starts with. JsonPrinter walks
 * the value recursively and appends to one buffer, which it empties whenever it reaches a chunk's
 * size. finish has to be called last, as it writes the remainder and reports whether a write
 * failed.
 */
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "brimlet/commands.h"
#include "brimlet/json_out.h"

#include "cloud/account_store.h"
#include "foundation/collections.h"
#include "foundation/device.h"
#include "foundation/fd_io.h"
#include "foundation/iso_date.h"
#include "foundation/plist.h"
#include "foundation/text_encoding.h"

namespace brimlet {

namespace {

constexpr const char kUsage[] = "usage: brimlet config show [--device-root DIR]";

int fail(const std::string& message) {
    std::fprintf(stderr, "brimlet config: %s\n", message.c_str());
    return 2;
}

// Writes a value as JSON to a descriptor; every value under "token" or
// "rtoken" is shown as "(protected)", whatever form the file holds it in.
// Compact listings and maps go out straight from their blocks, so that a
// large file is never expanded into objects, and the text goes out in
// chunks, so that it is never held whole beside the file.
class JsonPrinter {
public:
    // The size is tested only after an element has been appended, so the buffer can run past 1
    // MiB. The extra quarter, 262144 bytes, takes a modest overrun without a reallocation.
    explicit JsonPrinter(int fd) : fd_(fd) { out_.reserve(kChunk + kChunk / 4); }

    void value(const objc::Value& v) {
        using namespace foundation;
        if (auto* d = v.as<NSDictionary>()) {
            out_ += '{';
            bool first = true;
            // The callback gets either an object or, when that pointer is null, the value as plain
            // text.
            d->forEachPair([&](std::string_view key, const objc::Value* value, std::string_view text) {
                if (!first) out_ += ',';
                first = false;
                appendJsonString(out_, key);
                out_ += ':';
                // The key is tested before the value is looked at, so a dictionary or array under
                // it is not walked either.
                if (key == "token" || key == "rtoken") out_ += "\"(protected)\"";
                else if (value) this->value(*value);
                else appendJsonString(out_, text);
                // A nested container may flush the opening part of its parents too. That works
                // because text already appended is not revisited.
                flushWhenFull();
                return true;
            });
            out_ += '}';
        } else if (auto* a = v.as<NSArray>()) {
            out_ += '[';
            a->forEachElement([&](const objc::Value* element, const ArrayStore* store, std::size_t i) {
                if (i) out_ += ',';
                // A null element means that the entry lives in the compact store and is found
                // there by its index.
                if (element) this->value(*element);
                else record(*store, i);
                flushWhenFull();
                return true;
            });
            out_ += ']';
        } else if (auto* date = v.as<NSDate>()) {
            appendDate(date->timeIntervalSince1970());
        } else if (auto* data = v.as<NSData>()) {
            appendJsonString(out_, base64Encode(data->bytes()));
        } else if (v.isString()) {
            appendJsonString(out_, v.str());
        } else if (v.isBool()) {
            out_ += v.toBool() ? "true" : "false";
        } else if (v.isUnsigned()) {
            appendNumber(v.toUInt());
        } else if (v.isInteger()) {
            appendNumber(v.toInt());
        } else if (v.isReal()) {
            double d = v.toDouble();
            // JSON has no way to write infinity or NaN, so both become null.
            if (!std::isfinite(d)) {
                out_ += "null";
            } else {
                char buf[32];
                // Seventeen significant digits are enough to read back the same double; 0.1 comes
                // out as 0.10000000000000001.
                std::snprintf(buf, sizeof buf, "%.17g", d);
                out_ += buf;
            }
        } else {
            out_ += "null";
        }
    }

    // Writes what is left, with a closing newline; false when some write
    // failed.
    bool finish() {
        out_ += '\n';
        flush();
        return ok_;
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    // A compact element, as the array of its fields it stands for.
    void record(const foundation::ArrayStore& store, std::size_t i) {
        using foundation::PlainField;
        PlainField fields[foundation::ArrayStore::kMaxFields];
        const std::size_t n = store.fields(i, fields);
        out_ += '[';
        for (std::size_t k = 0; k < n; ++k) {
            if (k) out_ += ',';
            const PlainField& f = fields[k];
            switch (f.kind) {
                case PlainField::Kind::Text:
                    appendJsonString(out_, f.text);
                    break;
                case PlainField::Kind::Integer:
                    appendNumber(f.integer);
                    break;
                case PlainField::Kind::Bool:
                    out_ += f.integer ? "true" : "false";
                    break;
                case PlainField::Kind::Date:
                    // A compact date counts from NSDate's own reference date, while appendDate
                    // takes Unix seconds, so the offset is added first.
                    appendDate(f.date + foundation::NSDate::kUnixOffset);
                    break;
            }
        }
        out_ += ']';
    }

    void appendDate(double unixSeconds) {
        // Makes room for the longest date and its two quotes, writes in place, then cuts the
        // string back to where the writing ended. The pointer is taken after the resize because
        // that may move the buffer.
        const std::size_t at = out_.size();
        out_.resize(at + foundation::kISODateRoom + 2);
        char* p = out_.data() + at;
        *p++ = '"';
        p = foundation::writeISODate(p, unixSeconds);
        *p++ = '"';
        out_.resize(static_cast<std::size_t>(p - out_.data()));
    }

    template <class N>
    void appendNumber(N n) {
        // The longest 64-bit integers take 20 characters, sign included, so the conversion fits
        // and its error code is not looked at.
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
        out_.append(buf, end);
    }

    void flushWhenFull() {
        if (out_.size() >= kChunk) flush();
    }
    void flush() {
        // After one failed write ok_ stays false, and later text is dropped instead of written.
        // The walk still runs to its end, with the buffer emptied each time it fills.
        if (ok_ && !foundation::writeAll(fd_, out_)) ok_ = false;
        out_.clear();
    }

    int fd_;
    bool ok_ = true;
    std::string out_;
};

}  // namespace

int cmdConfig(const ArgList& args) {
    if (args.empty() || args[0] != "show") return fail(kUsage);
    for (std::size_t i = 1; i < args.size(); ++i) {
        // A --device-root with no value after it falls through to the unknown argument error. The
        // root has to be set before realPath is asked below.
        if (args[i] == "--device-root" && i + 1 < args.size()) foundation::Device::setRoot(args[++i]);
        else return usageError("config", "unknown argument '" + args[i] + "'");
    }
    auto real = foundation::Device::realPath(bl::BLAccountStore::kConfigPath);
    if (!real) return fail(std::string("the device root has no place for ") + bl::BLAccountStore::kConfigPath);
    JsonPrinter out(STDOUT_FILENO);
    std::error_code ec;
    // Only a definite answer that the file is absent leads to the fresh configuration. If the
    // check itself fails, control goes to the read below, which reports the problem.
    if (!std::filesystem::exists(*real, ec) && !ec) {
        // Nothing saved yet: what the cloud browser starts from, and where
        // it will keep what it saves.
        bl::BLAccountStore fresh;
        fresh.loadConfig();
        // The note goes to standard error so that standard output holds nothing but JSON.
        std::fprintf(stderr,
                     "brimlet config: no configuration file yet (%s); the cloud browser writes it when an account is "
                     "added. The configuration it starts with:\n",
                     real->c_str());
        out.value(objc::Value(fresh.config()));
    } else {
        auto bytes = foundation::readWholeFile(*real);
        if (!bytes) return fail("cannot read " + *real);
        auto top = foundation::readPropertyList(*bytes);
        if (!top) return fail(*real + " is not a property list: " + top.error().message());
        out.value(*top);
    }
    return out.finish() ? 0 : fail("cannot write the configuration out");
}

}  // namespace brimlet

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

// The value as JSON; every value under "token" or "rtoken" is shown as
// "(protected)", whatever form the file holds it in.
void toJSON(const objc::Value& v, std::string& out) {
    using namespace foundation;
    if (auto* d = v.as<NSDictionary>()) {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : d->map()) {
            if (!first) out += ',';
            first = false;
            out += jsonString(key) + ':';
            if (key == "token" || key == "rtoken") out += "\"(protected)\"";
            else toJSON(value, out);
        }
        out += '}';
    } else if (auto* a = v.as<NSArray>()) {
        out += '[';
        for (std::size_t i = 0; i < a->count(); ++i) {
            if (i) out += ',';
            toJSON(a->items()[i], out);
        }
        out += ']';
    } else if (auto* date = v.as<NSDate>()) {
        out += '"' + foundation::formatISODate(date->timeIntervalSince1970()) + '"';
    } else if (auto* data = v.as<NSData>()) {
        out += jsonString(foundation::base64Encode(data->bytes()));
    } else if (v.isString()) {
        out += jsonString(v.str());
    } else if (v.isBool()) {
        out += v.toBool() ? "true" : "false";
    } else if (v.isUnsigned()) {
        out += std::to_string(v.toUInt());
    } else if (v.isInteger()) {
        out += std::to_string(v.toInt());
    } else if (v.isReal()) {
        double d = v.toDouble();
        if (!std::isfinite(d)) {
            out += "null";
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.17g", d);
            out += buf;
        }
    } else {
        out += "null";
    }
}

}  // namespace

int cmdConfig(const ArgList& args) {
    if (args.empty() || args[0] != "show") return fail(kUsage);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--device-root" && i + 1 < args.size()) foundation::Device::setRoot(args[++i]);
        else return usageError("config", "unknown argument '" + args[i] + "'");
    }
    auto real = foundation::Device::realPath(bl::BLAccountStore::kConfigPath);
    if (!real) return fail(std::string("the device root has no place for ") + bl::BLAccountStore::kConfigPath);
    std::string out;
    std::error_code ec;
    if (!std::filesystem::exists(*real, ec) && !ec) {
        // Nothing saved yet: what the cloud browser starts from, and where
        // it will keep what it saves.
        bl::BLAccountStore fresh;
        fresh.loadConfig();
        std::fprintf(stderr,
                     "brimlet config: no configuration file yet (%s); the cloud browser writes it when an account is "
                     "added. The configuration it starts with:\n",
                     real->c_str());
        toJSON(objc::Value(fresh.config()), out);
    } else {
        auto bytes = foundation::readWholeFile(*real);
        if (!bytes) return fail("cannot read " + *real);
        auto top = foundation::readPropertyList(*bytes);
        if (!top) return fail(*real + " is not a property list: " + top.error().message());
        toJSON(*top, out);
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace brimlet

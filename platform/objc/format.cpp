#include "objc/format.h"

#include <cstdio>

namespace objc {

std::string describe(const Value& v) {
    if (v.isNil()) return "(null)";
    if (v.isString()) return v.str();
    if (v.isBool()) return v.toBool() ? "1" : "0";
    if (v.isUnsigned()) return std::to_string(v.toUInt());
    if (v.isInteger()) return std::to_string(v.toInt());
    if (v.isReal()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.toDouble());
        return buf;
    }
    if (Object* o = v.object()) {
        Value d = send(o, "description");
        // An object whose description is not a string is shown by its class name in angle
        // brackets.
        if (d.isString()) return d.str();
        return "<" + className(o) + ">";
    }
    return "";
}

std::string stringWithFormat(std::string_view f, Args args) {
    std::string out;
    std::size_t next = 0;
    static const Value nil;
    auto arg = [&]() -> const Value& { return next < args.size() ? args[next++] : nil; };
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c != '%' || i + 1 >= f.size()) {
            out += c;
            continue;
        }
        // Collect flags, width and length modifiers up to the conversion.
        std::size_t j = i + 1;
        std::string conversion = "%";
        while (j < f.size() && std::string_view("-+ #0123456789.").find(f[j]) != std::string_view::npos)
            conversion += f[j++];
        std::string length;
        while (j < f.size() && std::string_view("hlqLzjt").find(f[j]) != std::string_view::npos) length += f[j++];
        if (j >= f.size()) {
            out.append(f.substr(i));
            break;
        }
        char conv = f[j];
        char buf[128];
        switch (conv) {
            case '%':
                out += '%';
                break;
            case '@':
                out += describe(arg());
                break;
            case 's': {
                const Value& v = arg();
                out += v.isString() ? v.str() : (v.isNil() ? "(null)" : describe(v));
                break;
            }
            case 'd':
            case 'i': {
                std::snprintf(buf, sizeof buf, (conversion + "lld").c_str(), static_cast<long long>(arg().toInt()));
                out += buf;
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                std::snprintf(buf, sizeof buf, (conversion + "ll" + conv).c_str(),
                              static_cast<unsigned long long>(arg().toUInt()));
                out += buf;
                break;
            }
            case 'f':
            case 'g':
            case 'e': {
                std::snprintf(buf, sizeof buf, (conversion + conv).c_str(), arg().toDouble());
                out += buf;
                break;
            }
            case 'c':
                out += static_cast<char>(arg().toInt());
                break;
            default:
                out.append(f.substr(i, j - i + 1));
                break;
        }
        i = j;
    }
    return out;
}

}  // namespace objc

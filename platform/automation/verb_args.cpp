/*
 * Turns the tokens after a verb into values. The readers of a single number return an empty
 * optional and leave the wording to their caller, while those that take the whole argument list
 * and can fail return the message themselves.
 */
#include "automation/verb_args.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace automation {

using foundation::Failure;
using foundation::Result;

std::string joined(const VerbArgs& args, std::size_t from, std::size_t to) {
    std::string out;
    // The default `to` is npos, so it is cut to the token count.
    to = std::min(to, args.size());
    for (std::size_t i = from; i < to; ++i) out += (i > from ? " " : "") + args[i].text;
    return out;
}

std::optional<double> number(const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so `1.5x` leaves `end` at the x. Empty
    // text would leave it at the terminator and pass as 0, hence the separate test.
    if (text.empty() || !end || *end != '\0') return std::nullopt;
    return v;
}

std::optional<long> wholeNumber(const std::string& text, long low, long high) {
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return std::nullopt;
    return v;
}

Result<void> need(const VerbArgs& args, const char* what) {
    if (args.empty()) return Failure{std::string("missing ") + what};
    return {};
}

Result<objc::CGPoint> point(const VerbArgs& args, const std::string& verb) {
    auto x = args.size() == 2 ? number(args[0].text) : std::nullopt;
    auto y = args.size() == 2 ? number(args[1].text) : std::nullopt;
    if (!x || !y) return Failure{verb + " needs two numbers, the point's x and y in the window"};
    return objc::CGPoint{*x, *y};
}

Result<RowArgs> rowArgs(const VerbArgs& a) {
    const std::size_t n = a.size();
    // `Old Mail in Work` has n = 4 and a bare `in` at index 2, giving the row `Old Mail` and the
    // section `Work`. A quoted "in" stays part of the title.
    const bool in = n >= 2 && !a[n - 2].quoted && a[n - 2].text == "in";
    if (n >= 1 && !a[n - 1].quoted && a[n - 1].text == "in") return Failure{"missing section title after in"};
    RowArgs row{joined(a, 0, in ? n - 2 : n), in ? a[n - 1].text : std::string()};
    if (row.text.empty()) return Failure{"missing row text"};
    return row;
}

Result<std::vector<long>> itemNumbers(const VerbArgs& args) {
    std::string text;
    // The added space also ends the last piece, which the loop below stores only on meeting a
    // separator.
    for (auto& a : args) text += a.text + " ";
    std::vector<long> out;
    std::string piece;
    for (char c : text) {
        if (c != ',' && c != ' ') {
            piece += c;
            continue;
        }
        if (piece.empty()) continue;
        bool digits = std::all_of(piece.begin(), piece.end(), [](char d) { return std::isdigit((unsigned char)d); });
        // Nine digits at most keep stol within range, and it runs only once the piece is known to
        // be all digits.
        if (!digits || piece.size() > 9 || std::stol(piece) <= 0)
            return Failure{"'" + piece + "' is not an item number"};
        out.push_back(std::stol(piece));
        piece.clear();
    }
    return out;
}

}  // namespace automation

#include "automation/script.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

#include "foundation/run_loop.h"
#include "automation/automation.h"
#include "automation/settle.h"

namespace automation {

using namespace uikit;

namespace {

struct Entry {
    Script::Verb verb;  // empty while only described
    Script::VerbInfo info;
};
using Registry = std::map<std::vector<std::string>, Entry>;
Registry& registry();

std::string joined(const std::vector<Token>& args, std::size_t from = 0, std::size_t to = std::string::npos) {
    std::string out;
    to = std::min(to, args.size());
    for (std::size_t i = from; i < to; ++i) out += (i > from ? " " : "") + args[i].text;
    return out;
}

// A row: `TEXT`, or `TEXT in SECTION` (an unquoted "in" before the last word).
std::string rowArgs(const std::vector<Token>& a, std::string& text, std::string& section) {
    std::size_t n = a.size();
    bool in = n >= 2 && !a[n - 2].quoted && a[n - 2].text == "in";
    if (n >= 1 && !a[n - 1].quoted && a[n - 1].text == "in") return "missing section title after in";
    text = joined(a, 0, in ? n - 2 : n);
    section = in ? a[n - 1].text : std::string();
    return text.empty() ? "missing row text" : std::string();
}

std::string need(const std::vector<Token>& args, const char* what) {
    return args.empty() ? std::string("missing ") + what : std::string();
}

std::string resultText(const Result& r) { return r.error; }

bool parseNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0';
}

void addBuiltins(Registry& reg) {
    using Args = std::vector<Token>;
    using Ctx = Script::Context;
    auto r = [&](std::vector<std::string> words, std::string args, std::string what, Script::Verb verb) {
        reg[std::move(words)] = {std::move(verb), {std::move(args), std::move(what), true}};
    };
    r({"tap", "item"}, "\"TITLE\"|WORD|info", "taps the bar item with that title, system word, or the info button", [](const Args& a, Ctx&) {
        if (auto e = need(a, "item title"); !e.empty()) return e;
        return resultText(tapBarItem(joined(a)));
    });
    r({"tap", "button"}, "N|\"TITLE\"", "taps the button with that tag or title", [](const Args& a, Ctx&) {
        if (auto e = need(a, "button tag or title"); !e.empty()) return e;
        double tag;
        if (!a[0].quoted && a.size() == 1 && parseNumber(a[0].text, tag)) return resultText(tapButton(long(tag)));
        return resultText(tapButton(joined(a)));
    });
    r({"tap", "row"}, "\"TEXT\" [in \"SECTION\"]", "scrolls the row into view and taps it", [](const Args& a, Ctx&) {
        std::string text, section;
        if (auto e = rowArgs(a, text, section); !e.empty()) return e;
        return resultText(tapRow(text, section));
    });
    r({"tap", "alert"}, "\"TITLE\"", "taps that button of the topmost alert", [](const Args& a, Ctx&) {
        if (auto e = need(a, "alert button title"); !e.empty()) return e;
        return resultText(tapAlertButton(joined(a)));
    });
    r({"tap", "sheet"}, "\"TITLE\"", "taps that button of the topmost action sheet", [](const Args& a, Ctx&) {
        if (auto e = need(a, "sheet button title"); !e.empty()) return e;
        return resultText(tapSheetButton(joined(a)));
    });
    r({"tap", "outside"}, "", "taps beside the topmost popover or hint balloon", [](const Args&, Ctx&) { return resultText(tapOutside()); });
    // A point of the window, for what has no title: a darkened area, say.
    r({"tap", "at"}, "X Y", "taps the window at that point", [](const Args& a, Ctx&) -> std::string {
        double x, y;
        if (a.size() != 2 || !parseNumber(a[0].text, x) || !parseNumber(a[1].text, y))
            return "tap at needs two numbers, the point's x and y in the window";
        return resultText(tapAt({x, y}));
    });
    r({"tap", "back"}, "", "taps the back button of the navigation bar", [](const Args&, Ctx&) { return resultText(tapBack()); });
    r({"tap"}, "NAME", "taps what the part that named it finds (shutter, attach, ...)", [](const Args& a, Ctx&) {
        if (auto e = need(a, "what to tap"); !e.empty()) return e;
        return resultText(tapNamed(joined(a)));
    });
    r({"longpress", "row"}, "\"TEXT\" [in \"SECTION\"]", "holds a finger on the row", [](const Args& a, Ctx&) {
        std::string text, section;
        if (auto e = rowArgs(a, text, section); !e.empty()) return e;
        return resultText(longPressRow(text, section));
    });
    r({"longpress", "back"}, "", "holds a finger on the back button", [](const Args&, Ctx&) { return resultText(longPressBack()); });
    r({"longpress", "bar"}, "", "holds a finger on the navigation bar, away from its buttons", [](const Args&, Ctx&) { return resultText(longPressBar()); });
    r({"longpress"}, "NAME", "holds a finger on what the part that named it finds", [](const Args& a, Ctx&) {
        if (auto e = need(a, "what to press"); !e.empty()) return e;
        return resultText(longPressNamed(joined(a)));
    });
    r({"swipe", "row"}, "\"TEXT\" [in \"SECTION\"]", "swipes across the row to show its delete button", [](const Args& a, Ctx&) {
        std::string text, section;
        if (auto e = rowArgs(a, text, section); !e.empty()) return e;
        return resultText(swipeRow(text, section));
    });
    r({"confirm"}, "", "taps the delete button that a swipe showed", [](const Args&, Ctx&) { return resultText(confirmDelete()); });
    r({"rotate"}, "[portrait|landscape|left|right|upsidedown]", "turns the device that way, or between portrait and landscape", [](const Args& a, Ctx&) -> std::string {
        if (a.empty()) return resultText(rotate());
        static const std::map<std::string, UIInterfaceOrientation> names{
            {"portrait", UIInterfaceOrientationPortrait},
            {"upsidedown", UIInterfaceOrientationPortraitUpsideDown},
            {"landscape", UIInterfaceOrientationLandscapeLeft},
            {"left", UIInterfaceOrientationLandscapeLeft},
            {"right", UIInterfaceOrientationLandscapeRight}};
        auto it = names.find(a[0].text);
        if (it == names.end()) return "unknown orientation '" + a[0].text + "'";
        return resultText(rotate(it->second));
    });
    r({"wait"}, "[SECONDS]", "runs the main loop until nothing is left to do, or for that many seconds", [](const Args& a, Ctx&) -> std::string {
        auto& loop = foundation::RunLoop::main();
        if (a.empty()) {
            if (!loop.runUntilIdle()) return "still busy after waiting";
            return {};
        }
        double s;
        if (!parseNumber(a[0].text, s) || s < 0) return "wait needs a number of seconds, not '" + a[0].text + "'";
        loop.runFor(s);
        return {};
    });
    r({"print", "screen"}, "", "prints the window as a tree of controllers and views", [](const Args&, Ctx& c) {
        c.lastPrint = screenTree();
        c.out << c.lastPrint;
        return std::string();
    });
    r({"print", "alerts"}, "", "prints the alerts and action sheets shown", [](const Args&, Ctx& c) {
        c.lastPrint = alerts();
        c.out << c.lastPrint;
        return std::string();
    });
    r({"shot"}, "FILE.png", "writes a picture of the window", [](const Args& a, Ctx&) {
        if (auto e = need(a, "file name"); !e.empty()) return e;
        return resultText(screenshot(joined(a)));
    });
    r({"expect"}, "\"TEXT\"", "fails unless the last print showed the text", [](const Args& a, Ctx& c) -> std::string {
        if (auto e = need(a, "text"); !e.empty()) return e;
        std::string text = joined(a);
        if (c.lastPrint.find(text) == std::string::npos) return "expected \"" + text + "\" in the last print";
        return {};
    });
    // Waiting and reading leave the screen as it is, mid-animation too.
    for (std::vector<std::string> words :
         std::initializer_list<std::vector<std::string>>{{"wait"}, {"print", "screen"}, {"print", "alerts"}, {"shot"}, {"expect"}})
        reg[words].info.acts = false;
}

Registry& registry() {
    static Registry r = [] {
        Registry m;
        addBuiltins(m);
        return m;
    }();
    return r;
}

}  // namespace

namespace {
std::vector<std::string> wordsOf(const std::string& words) {
    std::vector<std::string> key;
    std::istringstream in(words);
    for (std::string w; in >> w;) key.push_back(w);
    return key;
}
}  // namespace

void Script::registerVerb(const std::string& words, Verb verb, VerbInfo info) {
    auto key = wordsOf(words);
    if (!key.empty()) registry()[key] = {std::move(verb), std::move(info)};
}

void Script::registerVerb(const std::string& words, Verb verb) {
    auto key = wordsOf(words);
    if (!key.empty()) registry()[key].verb = std::move(verb);
}

void Script::describeVerb(const std::string& words, VerbInfo info) {
    auto key = wordsOf(words);
    if (!key.empty()) registry()[key].info = std::move(info);
}

std::vector<Script::VerbEntry> Script::entries() {
    std::vector<VerbEntry> out;
    for (auto& [k, e] : registry()) {
        if (!e.verb) continue;
        std::string s;
        for (auto& w : k) s += (s.empty() ? "" : " ") + w;
        out.push_back({std::move(s), e.info});
    }
    return out;
}

std::vector<std::string> Script::verbs() {
    std::vector<std::string> out;
    for (auto& e : entries()) out.push_back(e.words);
    return out;
}

std::vector<std::string> Script::usage() {
    std::vector<std::string> out;
    for (auto& e : entries()) out.push_back(e.info.args.empty() ? e.words : e.words + " " + e.info.args);
    return out;
}

bool Script::tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
    out.clear();
    std::size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n || line[i] == '#') break;
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '\\' && i < n) {
                    t.text += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    t.text += c;
                }
            }
            if (!closed) {
                error = "unclosed quote";
                return false;
            }
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return true;
}

std::string Script::runLine(const std::string& line, Context& ctx) {
    std::vector<Token> tokens;
    std::string error;
    if (!tokenize(line, tokens, error)) return error;
    if (tokens.empty()) return {};
    // The longest verb made of the line's leading unquoted words.
    const Entry* best = nullptr;
    std::size_t bestLen = 0;
    std::vector<std::string> words;
    for (auto& t : tokens) {
        if (t.quoted) break;
        words.push_back(t.text);
        auto it = registry().find(words);
        if (it != registry().end() && it->second.verb) {
            best = &it->second;
            bestLen = words.size();
        }
    }
    if (!best) return "unknown command '" + tokens[0].text + "'";
    std::vector<Token> args(tokens.begin() + long(bestLen), tokens.end());
    Verb verb = best->verb;  // a verb may register others
    if (best->info.acts)
        if (Result settled = settle(); !settled) return settled.error;
    return verb(args, ctx);
}

int Script::run(std::istream& in, std::ostream& out, std::ostream& err) {
    Context ctx{out, {}, 0};
    std::string line;
    while (std::getline(in, line)) {
        ++ctx.line;
        std::string e = runLine(line, ctx);
        if (!e.empty()) {
            err << "line " << ctx.line << ": " << e << "\n";
            return 1;
        }
    }
    return 0;
}

int Script::runText(const std::string& text, std::ostream& out, std::ostream& err) {
    std::istringstream in(text);
    return run(in, out, err);
}

}  // namespace automation

/*
 * Reads a script line by line and turns each line into a call of a registered verb. run passes
 * lines to runLine, which splits them into tokens, finds the longest verb in a map keyed by word
 * lists, lets the screen settle if the verb acts on it, and calls the verb with the tokens left
 * over. The registry is one map shared by every Script object and filled with the built-in verbs
 * on first use. The Context carries the output, the line number and the last printed text from one
 * line to the next.
 */
#include "automation/script.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "foundation/run_loop.h"
#include "automation/automation.h"
#include "automation/settle.h"
#include "automation/verb_args.h"

namespace automation {

using namespace uikit;
using foundation::Failure;
using foundation::Result;

namespace {

// The function and its description may be registered separately and in either order. Lookup and
// listing pass over an entry that has no function yet.
struct Entry {
    Script::Verb verb;  // empty while only described
    Script::VerbInfo info;
};
using Registry = std::map<std::vector<std::string>, Entry>;
Registry& registry();

// Shows the text and keeps it for `expect`.
Result<void> print(Script::Context& ctx, std::string text) {
    ctx.lastPrint = std::move(text);
    ctx.out << ctx.lastPrint;
    return {};
}

// Fills the map it is given and must not call registry() itself: it runs inside the initializer of
// that function's static, which may not be entered again. The verbs' own bodies may use the
// registry, as they run later.
void addBuiltins(Registry& reg) {
    using Args = std::vector<Token>;
    using Ctx = Script::Context;
    // Marks every verb as acting on the screen; the loop at the end takes that back for the ones
    // that only wait or read.
    auto r = [&](std::vector<std::string> words, std::string args, std::string what, Script::Verb verb) {
        reg[std::move(words)] = {std::move(verb), {std::move(args), std::move(what), true}};
    };
    r({"tap", "item"}, "\"TITLE\"|WORD|info", "taps the bar item with that title, system word, or the info button",
      [](const Args& a, Ctx&) -> Result<void> {
          FOUNDATION_TRY(need(a, "item title"));
          return tapBarItem(joined(a));
      });
    r({"tap", "button"}, "N|\"TITLE\"", "taps the button with that tag or title",
      [](const Args& a, Ctx&) -> Result<void> {
          FOUNDATION_TRY(need(a, "button tag or title"));
          // Only a single unquoted number is a tag: `tap button 3` goes by the tag 3, `tap button
          // "3"` by the title 3.
          if (a.size() == 1 && !a[0].quoted)
              if (auto tag = number(a[0].text)) return tapButton(long(*tag));
          return tapButton(joined(a));
      });
    r({"tap", "row"}, "\"TEXT\" [in \"SECTION\"]", "scrolls the row into view and taps it",
      [](const Args& a, Ctx&) -> Result<void> {
          auto row = FOUNDATION_TRY(rowArgs(a));
          return tapRow(row.text, row.section);
      });
    r({"tap", "alert"}, "\"TITLE\"", "taps that button of the topmost alert", [](const Args& a, Ctx&) -> Result<void> {
        FOUNDATION_TRY(need(a, "alert button title"));
        return tapAlertButton(joined(a));
    });
    r({"tap", "sheet"}, "\"TITLE\"", "taps that button of the topmost action sheet",
      [](const Args& a, Ctx&) -> Result<void> {
          FOUNDATION_TRY(need(a, "sheet button title"));
          return tapSheetButton(joined(a));
      });
    r({"tap", "outside"}, "", "taps beside the topmost popover, hint balloon or dimming panel",
      [](const Args&, Ctx&) -> Result<void> { return tapOutside(); });
    // A point of the window, for what has no title: a darkened area, say.
    r({"tap", "at"}, "X Y", "taps the window at that point", [](const Args& a, Ctx&) -> Result<void> {
        auto p = point(a, "tap at");
        return p ? tapAt(*p) : p.error();
    });
    r({"tap", "back"}, "", "taps the back button of the navigation bar",
      [](const Args&, Ctx&) -> Result<void> { return tapBack(); });
    // Catches what no longer `tap` verb matches. Quoted words never count as part of a verb, so
    // `tap back` is the back button but `tap "back"` comes here and looks for something named
    // back.
    r({"tap"}, "NAME", "taps what the part that named it finds (shutter, attach, ...)",
      [](const Args& a, Ctx&) -> Result<void> {
          FOUNDATION_TRY(need(a, "what to tap"));
          return tapNamed(joined(a));
      });
    r({"longpress", "row"}, "\"TEXT\" [in \"SECTION\"]", "holds a finger on the row",
      [](const Args& a, Ctx&) -> Result<void> {
          auto row = FOUNDATION_TRY(rowArgs(a));
          return longPressRow(row.text, row.section);
      });
    r({"longpress", "back"}, "", "holds a finger on the back button",
      [](const Args&, Ctx&) -> Result<void> { return longPressBack(); });
    r({"longpress", "bar"}, "", "holds a finger on the navigation bar, away from its buttons",
      [](const Args&, Ctx&) -> Result<void> { return longPressBar(); });
    r({"longpress"}, "NAME", "holds a finger on what the part that named it finds",
      [](const Args& a, Ctx&) -> Result<void> {
          FOUNDATION_TRY(need(a, "what to press"));
          return longPressNamed(joined(a));
      });
    r({"swipe", "row"}, "\"TEXT\" [in \"SECTION\"]", "swipes across the row to show its delete button",
      [](const Args& a, Ctx&) -> Result<void> {
          auto row = FOUNDATION_TRY(rowArgs(a));
          return swipeRow(row.text, row.section);
      });
    r({"confirm"}, "", "taps the delete button that a swipe showed",
      [](const Args&, Ctx&) -> Result<void> { return confirmDelete(); });
    r({"rotate"}, "[portrait|landscape|left|right|upsidedown]",
      "turns the device that way, or between portrait and landscape", [](const Args& a, Ctx&) -> Result<void> {
          if (a.empty()) return rotate();
          static const std::map<std::string, UIInterfaceOrientation> names{
              {"portrait", UIInterfaceOrientationPortrait},
              {"upsidedown", UIInterfaceOrientationPortraitUpsideDown},
              {"landscape", UIInterfaceOrientationLandscapeLeft},
              {"left", UIInterfaceOrientationLandscapeLeft},
              {"right", UIInterfaceOrientationLandscapeRight}};
          auto it = names.find(a[0].text);
          if (it == names.end()) return Failure{"unknown orientation '" + a[0].text + "'"};
          return rotate(it->second);
      });
    r({"wait"}, "[SECONDS]", "runs the main loop until nothing is left to do, or for that many seconds",
      [](const Args& a, Ctx&) -> Result<void> {
          auto& loop = foundation::RunLoop::main();
          if (a.empty()) {
              // False means that the loop still had work when it gave up, so the script stops here
              // instead of going on with a busy screen.
              if (!loop.runUntilIdle()) return Failure{"still busy after waiting"};
              return {};
          }
          auto s = number(a[0].text);
          // `wait 0` is accepted; a negative number or a word is not. The test for a missing value
          // has to come first, before the value is read.
          if (!s || *s < 0) return Failure{"wait needs a number of seconds, not '" + a[0].text + "'"};
          loop.runFor(*s);
          return {};
      });
    r({"print", "screen"}, "", "prints the window as a tree of controllers and views",
      [](const Args&, Ctx& c) { return print(c, screenTree()); });
    r({"print", "alerts"}, "", "prints the alerts and action sheets shown",
      [](const Args&, Ctx& c) { return print(c, alerts()); });
    r({"print"}, "", "lists what can be printed", [](const Args& a, Ctx& c) -> Result<void> {
        std::string list;
        // The prefix ends in a space, which keeps the bare `print` itself out of the list. Verbs
        // that other parts registered show up too, as the list is made at each call.
        for (auto& e : Script::entries())
            if (e.words.rfind("print ", 0) == 0)
                list += "  " + e.words + (e.info.args.empty() ? "" : " " + e.info.args) + "  " + e.info.description +
                        "\n";
        if (!a.empty()) return Failure{"nothing called '" + joined(a) + "' to print; print lists what can be"};
        // Goes straight to the output and not through print(), so `expect` still searches the text
        // printed before.
        c.out << "print what? one of:\n" << list;
        return {};
    });
    r({"shot"}, "FILE.png", "writes a picture of the window", [](const Args& a, Ctx&) -> Result<void> {
        FOUNDATION_TRY(need(a, "file name"));
        return screenshot(joined(a));
    });
    r({"expect"}, "\"TEXT\"", "fails unless the last print showed the text", [](const Args& a, Ctx& c) -> Result<void> {
        FOUNDATION_TRY(need(a, "text"));
        std::string text = joined(a);
        // The comparison is exact, upper and lower case included. Before the first print of a run
        // the kept text is empty.
        if (c.lastPrint.find(text) == std::string::npos) return Failure{"expected \"" + text + "\" in the last print"};
        return {};
    });
    // Waiting and reading leave the screen as it is, mid-animation too.
    for (std::vector<std::string> words : std::initializer_list<std::vector<std::string>>{
             {"wait"}, {"print"}, {"print", "screen"}, {"print", "alerts"}, {"shot"}, {"expect"}})
        reg[words].info.acts = false;
}

// Built at the first call, so other parts can register during their own static initialization. The
// built-in verbs go in first, which lets a later registration of the same words replace one.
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
// Splits at any white space, so extra blanks between the words make no difference. Blank text
// gives an empty key, which the callers ignore because a lookup has at least one word.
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

// Only the function changes. Without an earlier description the entry keeps the defaults: empty
// texts, and acting on the screen.
void Script::registerVerb(const std::string& words, Verb verb) {
    auto key = wordsOf(words);
    if (!key.empty()) registry()[key].verb = std::move(verb);
}

// Replaces the whole description, `acts` included, so a verb that only reads must be described
// with `acts` false or it will wait for the screen to settle.
void Script::describeVerb(const std::string& words, VerbInfo info) {
    auto key = wordsOf(words);
    if (!key.empty()) registry()[key].info = std::move(info);
}

std::vector<Script::VerbEntry> Script::entries() {
    std::vector<VerbEntry> out;
    // The map orders by word lists, so `tap` comes just before `tap alert` and the other verbs
    // that begin with it.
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

namespace {

// Typographic quotes, as editors and phones put them into text.
constexpr std::string_view kCurlyOpenDouble = "\u201C", kCurlyCloseDouble = "\u201D";
constexpr std::string_view kCurlyOpenSingle = "\u2018", kCurlyCloseSingle = "\u2019";

// Compares bytes, since a curly quote takes several in UTF-8. Near the end of the line fewer bytes
// are compared, which simply makes them unequal. `i` must not lie beyond the end.
bool at(const std::string& line, std::size_t i, std::string_view what) {
    return line.compare(i, what.size(), what) == 0;
}

// The quote that opens a token at `i`, and the quotes that close it; an
// empty opening when none is there.
struct Quote {
    // Both members refer to text with static lifetime, so a Quote can be returned and kept freely.
    std::string_view open;
    std::vector<std::string_view> closers;
};
Quote quoteAt(const std::string& line, std::size_t i) {
    if (line[i] == '"') return {"\"", {"\""}};
    // Either curly double quote may open and close: editors do not always
    // turn the first one.
    for (auto q : {kCurlyOpenDouble, kCurlyCloseDouble})
        if (at(line, i, q)) return {q, {kCurlyCloseDouble, kCurlyOpenDouble}};
    // Only the opening form counts. The closing one, which is also the typographic apostrophe, and
    // the straight one are ordinary characters, so 'a b' in straight single quotes makes two
    // tokens.
    if (at(line, i, kCurlyOpenSingle)) return {kCurlyOpenSingle, {kCurlyCloseSingle}};
    return {};
}

}  // namespace

// Splits at blanks outside quotes. For example, `tap row "In box" # x` gives tap, row and the
// quoted In box. A quote opens only where a token starts, so a"b is one plain token, while a
// closing quote ends its token even with no blank after it.
Result<std::vector<Token>> Script::tokenize(const std::string& line) {
    std::vector<Token> out;
    std::size_t i = 0, n = line.size();
    // A carriage return counts as a blank, so lines ending in CR LF read the same as others.
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // Tested only where a token would start: a # inside a word or a quoted text belongs to it.
        if (i >= n || line[i] == '#') break;
        Token t;
        if (Quote q = quoteAt(line, i); !q.open.empty()) {
            // Remembered apart from the text, because quoted tokens are never verb words and ""
            // still makes a token, an empty one.
            t.quoted = true;
            i += q.open.size();
            bool closed = false;
            while (i < n) {
                auto closer = std::find_if(q.closers.begin(), q.closers.end(), [&](auto c) { return at(line, i, c); });
                if (closer != q.closers.end()) {
                    i += closer->size();
                    closed = true;
                    break;
                }
                char c = line[i++];
                // The character after a backslash is taken as it is and never tested as a closer,
                // so \" puts a quote into the text. For a curly quote this skips its first byte,
                // and the remaining ones match no closer.
                if (c == '\\' && i < n) t.text += line[i++];
                else t.text += c;
            }
            if (!closed) return Failure{"unclosed quote"};
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
        }
        out.push_back(std::move(t));
    }
    return out;
}

Result<void> Script::runLine(const std::string& line, Context& ctx) {
    const std::vector<Token> tokens = FOUNDATION_TRY(tokenize(line));
    if (tokens.empty()) return {};
    // The longest verb made of the line's leading unquoted words.
    const Entry* best = nullptr;
    std::size_t bestLen = 0;
    std::vector<std::string> words;
    for (auto& t : tokens) {
        if (t.quoted) break;
        words.push_back(t.text);
        // A miss does not end the search, as `pick photos` needs no verb `pick`. In `tap row
        // "Inbox"` first tap matches, then tap row, and the quoted token stops the loop; bestLen
        // is 2 and Inbox is the only argument.
        auto it = registry().find(words);
        if (it != registry().end() && it->second.verb) {
            best = &it->second;
            bestLen = words.size();
        }
    }
    // Also reached when the line begins with a quoted text, as then there are no words to look up.
    if (!best) return Failure{"unknown command '" + tokens[0].text + "'"};
    std::vector<Token> args(tokens.begin() + long(bestLen), tokens.end());
    // Registering the same words again would assign over the stored function while it runs, so the
    // call is made on a copy.
    Verb verb = best->verb;  // a verb may register others
    // If the screen does not settle, the line fails here and the verb is not run.
    if (best->info.acts) FOUNDATION_TRY(settle());
    return verb(args, ctx);
}

int Script::run(std::istream& in, std::ostream& out, std::ostream& err) {
    // Each run starts with a fresh context, so `expect` cannot see what an earlier run printed.
    Context ctx{out, {}, 0};
    std::string line;
    while (std::getline(in, line)) {
        // Counted before the line runs, blank and comment lines included, so the number in an
        // error is the line's place in the script.
        ++ctx.line;
        if (auto ran = runLine(line, ctx); !ran) {
            err << "line " << ctx.line << ": " << ran.error().message() << "\n";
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

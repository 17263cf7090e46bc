#pragma once
// The script language of the automation: one command per line, `#` starts a
// comment, words and "quoted texts" (“curly” and ‘single curly’ quotes
// too, as editors type them). Commands are verbs looked up in a
// registry (the longest verb whose words begin the line wins), so other
// parts add their own. A failing line stops the script with its number.
//
//   tap item "Done" | refresh | info      tap button 3 | tap button "OK"
//   tap row "Inbox" [in "Mailboxes"]      tap alert "OK"      tap sheet "Save"
//   tap outside    tap back    tap <finder name>
//   longpress row "X" [in "S"] | back | bar | <finder name>
//   swipe row "X" [in "S"]    confirm    rotate [portrait|landscape|...]
//   wait    wait 0.5    print screen | print alerts | print (lists the rest)
//   shot out.png    expect "text"
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace automation {

struct Token {
    std::string text;
    bool quoted = false;
};

class Script {
public:
    struct Context {
        std::ostream& out;
        std::string lastPrint;  // what the last print command printed
        int line = 0;
    };
    // A verb gets the tokens after its own words; its failure's `what` is
    // the line a script prints.
    using Verb = std::function<foundation::Result<void>(const std::vector<Token>& args, Context& ctx)>;

    // What `help` says of a verb.
    struct VerbInfo {
        std::string args;         // what follows the words: "\"TEXT\" [in \"SECTION\"]"
        std::string description;  // one line: what the verb does
        bool acts = true;         // acts on the screen, so waits for it to settle first
    };
    struct VerbEntry {
        std::string words;
        VerbInfo info;
    };

    // Registers a verb of one or more words ("tap item", "device").
    static void registerVerb(const std::string& words, Verb verb, VerbInfo info);
    // The same, keeping what describeVerb() said of it.
    static void registerVerb(const std::string& words, Verb verb);
    // Describes a verb that a layer registers without saying what it does.
    static void describeVerb(const std::string& words, VerbInfo info);
    // Every registered verb, sorted by its words.
    static std::vector<VerbEntry> entries();
    // The verbs' words, one verb a line.
    static std::vector<std::string> verbs();
    // The same lines, each followed by the verb's arguments.
    static std::vector<std::string> usage();

    // Splits a line into tokens; fails on an unclosed quote.
    static foundation::Result<std::vector<Token>> tokenize(const std::string& line);

    // Runs one line; blank and comment lines do nothing and succeed.
    foundation::Result<void> runLine(const std::string& line, Context& ctx);
    // Runs every line; errors go to `err` as "line N: ..."; answers the exit
    // code (0, or 1 at the first failing line).
    int run(std::istream& in, std::ostream& out, std::ostream& err);
    int runText(const std::string& text, std::ostream& out, std::ostream& err);
};

}  // namespace automation

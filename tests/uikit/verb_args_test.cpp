// What follows a verb is read one way for every verb; these are the readers'
// edges, each as a script's author would write it.
#include <gtest/gtest.h>

#include "automation/verb_args.h"

namespace {

using automation::Token;
using automation::VerbArgs;

// Lets a case be written as braces of tokens. A token is its text and, optionally, true when it
// was quoted in the script.
VerbArgs words(std::initializer_list<Token> t) { return VerbArgs(t); }

TEST(VerbArgs, NumbersAreWholeTextsAndWholeNumbersKeepToTheirRange) {
    struct Case {
        const char* text;
        std::optional<double> number;
        // Empty when the text is no number, has a fraction or falls outside the range.
        std::optional<long> whole;  // from 1 to 10
    };
    // "3x" shows that trailing characters spoil the whole text, while "0" and "11" are numbers
    // just outside 1 to 10. The twenty nines round to 1e20 as a double, but are too large for a
    // 64-bit long and must be refused, not wrapped.
    for (const Case& c :
         {Case{"3", 3.0, 3}, Case{"2.5", 2.5, std::nullopt}, Case{"3x", std::nullopt, std::nullopt},
          Case{"", std::nullopt, std::nullopt}, Case{"0", 0.0, std::nullopt}, Case{"11", 11.0, std::nullopt},
          Case{"-2", -2.0, std::nullopt}, Case{"99999999999999999999", 1e20, std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(automation::number(c.text), c.number);
        EXPECT_EQ(automation::wholeNumber(c.text, 1, 10), c.whole);
    }
}

TEST(VerbArgs, APointIsTwoNumbersAndTheVerbIsNamedWhenItIsNot) {
    auto p = automation::point(words({{"10"}, {"20.5"}}), "tap at");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (objc::CGPoint{10, 20.5}));
    // Too few, not a number, too many and none at all give the same message, which begins with the
    // verb passed in.
    for (const VerbArgs& bad : {words({{"10"}}), words({{"10"}, {"y"}}), words({{"1"}, {"2"}, {"3"}}), words({})}) {
        auto r = automation::point(bad, "swipe at");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "swipe at needs two numbers, the point's x and y in the window");
    }
}

TEST(VerbArgs, ARowMayNameItsSectionAfterAnUnquotedIn) {
    struct Case {
        VerbArgs args;
        const char* text;
        const char* section;
        // Null when the arguments are valid; otherwise the exact message expected.
        const char* failure;
    };
    const Case cases[] = {
        {words({{"Add Account", true}}), "Add Account", "", nullptr},
        {words({{"Add Account", true}, {"in"}, {"Dropbox", true}}), "Add Account", "Dropbox", nullptr},
        {words({{"Add"}, {"Account"}, {"in"}, {"Box"}}), "Add Account", "Box", nullptr},
        // A quoted "in" is part of the row's text.
        {words({{"Check"}, {"in", true}, {"now"}}), "Check in now", "", nullptr},
        {words({{"Photos"}, {"in"}}), "", "", "missing section title after in"},
        {words({{"in"}, {"Box"}}), "", "", "missing row text"},
        {words({}), "", "", "missing row text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(automation::joined(c.args));
        auto r = automation::rowArgs(c.args);
        if (c.failure) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.failure);
            // A failed result holds no text or section, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->section, c.section);
    }
}

TEST(VerbArgs, ItemNumbersTakeCommasOrSpacesAndRefuseAnythingElse) {
    auto r = automation::itemNumbers(words({{"3,1"}, {"2"}}));
    ASSERT_TRUE(r);
    // The order written is kept, not sorted, and a comma inside a token separates just as a space
    // between tokens does.
    EXPECT_EQ(*r, (std::vector<long>{3, 1, 2}));
    // Numbers start at 1, so "0" is refused, and one bad entry spoils the list, as in "1,-2". The
    // last text is all digits and is refused for its size.
    for (const char* bad : {"0", "two", "1,-2", "1234567890"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(automation::itemNumbers(words({{bad}})));
    }
}

}  // namespace

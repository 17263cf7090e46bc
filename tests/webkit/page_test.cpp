/*
 * Checks how a page is turned into requests: references are resolved to full addresses, form data
 * is encoded, and links and forms are found by their visible text and then followed or submitted.
 * The first tests call the two free functions directly. The later ones build a Page from fixed
 * HTML and an address, and compare the method, address and body of the request that comes out.
 */
#include <gtest/gtest.h>

#include "webkit/page.h"

using namespace webkit;

namespace {

TEST(ResolveURL, AgainstAnAbsoluteBase) {
    // The last path segment is "d;p" and the query is "q". A plain relative reference replaces
    // that segment and drops the query; one with only a fragment keeps both.
    const char* base = "http://a/b/c/d;p?q";
    // Some rows show edge cases. "../../../g" climbs further than the base is deep and stops at
    // the root, giving /g. In "g;x=1/../y" the dots remove the whole segment "g;x=1", parameter
    // included. Blanks around a reference are trimmed and a newline inside it is dropped. An
    // upper-case scheme comes out in lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"  g\n?y\t ", "http://a/b/c/g?y"},
        {"HTTPS://x/./a/../b", "https://x/b"},
    };
    for (const auto& [ref, expected] : cases) EXPECT_EQ(resolveURL(base, ref), expected) << ref;
    // A base with a host but no path gets a slash before the query.
    EXPECT_EQ(resolveURL("http://h", "?a"), "http://h/?a");
    // A base without a scheme cannot yield a full address, so there is no result.
    EXPECT_EQ(resolveURL("b/c", "d"), std::nullopt);
}

TEST(FormEncoding, EscapesAsFormsDo) {
    // Spaces become plus signs, so a real plus must be escaped. A lone newline and a lone carriage
    // return both become the pair %0D%0A. Other characters are escaped byte by byte in UTF-8, and
    // an empty value keeps its equals sign.
    EXPECT_EQ(formURLEncode({{"a b", "x&y=z+"}, {"\xC3\xBC", "1\n2\r3"}, {"e", ""}}),
              "a+b=x%26y%3Dz%2B&%C3%BC=1%0D%0A2%0D%0A3&e=");
}

const char* kLinks = R"html(
<html><head><base href="/app/"></head><body>
<a href="next?x=1">  Next
   page </a>
<a href="javascript:alert(1)">Bad</a>
<a>No address</a>
<a href="https://elsewhere/">Away</a>
</body></html>)html";

TEST(PageLinks, FoundByTheirTextAndResolvedAgainstTheBase) {
    Page page(kLinks, "http://h/start/index.html");
    // The base element holds only a path, so it is itself resolved against the page's address
    // before any link is resolved against it.
    EXPECT_EQ(page.baseURL(), "http://h/app/");
    auto links = page.links();
    // Four anchors, three links: the one without an href is left out. The script link is listed,
    // but with an empty address.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].text, "Next page");
    EXPECT_EQ(links[0].url, "http://h/app/next?x=1");
    EXPECT_EQ(links[1].url, "");

    auto next = page.followLink("Next page");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->method, "GET");
    EXPECT_EQ(next->url, "http://h/app/next?x=1");
    EXPECT_EQ(page.followLink("Away")->url, "https://elsewhere/");
    // Three ways to get no request: a link with an empty address, an anchor that is not a link,
    // and a text that matches only the start of "Next page".
    EXPECT_FALSE(page.followLink("Bad"));
    EXPECT_FALSE(page.followLink("No address"));
    EXPECT_FALSE(page.followLink("Next"));
}

const char* kForms = R"html(
<form action="/oauth/approve?old=1#f" method="get">
 <input type=hidden name=state value="s 1&amp;2">
 <input name=user value="ann">
 <input type=password name=pw>
 <input type=checkbox name=remember checked>
 <input type=checkbox name=news value=yes>
 <input type=radio name=r value=a><input type=radio name=r value=b checked>
 <select name=s><option>One</option><option value=2 selected>Two</option></select>
 <textarea name=t>
line1
line2</textarea>
 <input name=off disabled value=x>
 <fieldset disabled><input name=off2 value=y></fieldset>
 <input type=submit name=allow value="Allow">
 <button name=deny value=1>Deny <b>access</b></button>
 <button type=button>Help</button>
</form>
<form action="https://other/x" method=POST><input name=q value="a b"><select name=m><option>first</option></select><input type=submit></form>
<form><input name=k value=v></form>
<form action="javascript:go()"><input type=submit value=Go></form>
)html";

TEST(PageForms, ListFieldsAndButtons) {
    Page page(kForms, "http://h/app/login?x");
    auto forms = page.forms();
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[0].action, "http://h/oauth/approve?old=1#f");
    EXPECT_EQ(forms[0].method, "GET");
    std::vector<std::string> names;
    for (auto& f : forms[0].fields) names.push_back(f.name + "=" + f.value);
    // Unchecked boxes and disabled fields are missing, the latter also when only the enclosing
    // fieldset is disabled. A checked box without a value counts as "on", an option is sent by its
    // value attribute, and the newline right after the textarea's start tag is not part of its
    // value.
    EXPECT_EQ(names, (std::vector<std::string>{"state=s 1&2", "user=ann", "pw=", "remember=on", "r=b", "s=2",
                                               "t=line1\nline2"}));
    // The third button has type=button, which does not submit, so it is not listed.
    ASSERT_EQ(forms[0].buttons.size(), 2u);
    EXPECT_EQ(forms[0].buttons[0].text, "Allow");
    EXPECT_EQ(forms[0].buttons[1].text, "Deny access");
    EXPECT_EQ(forms[1].method, "POST");
    // A submit input without a value gets this default text, and it can be pressed by that name.
    EXPECT_EQ(forms[1].buttons.at(0).text, "Submit");
    EXPECT_EQ(forms[2].action, "http://h/app/login?x");  // no action: the page itself
}

TEST(PageForms, SubmittingBuildsTheRequest) {
    Page page(kForms, "http://h/app/login?x");
    // fill maps field names to the values to enter before the named button is pressed; the other
    // members describe the request expected from it.
    struct Case {
        const char* button;
        std::map<std::string, std::string> fill;
        const char* method;
        const char* url;
        const char* body;
    };
    // In the first row "missing" names no field and is ignored, and the hidden state field keeps
    // its own value whatever fill says. With GET the data replaces the action's old query but
    // stays ahead of the fragment. In the second row the value "yes" ticks the news box and "off"
    // clears remember. In the third the data goes into the body, and the unnamed button adds
    // nothing.
    const Case cases[] = {
        {"Allow", {{"pw", "secret"}, {"missing", "z"}, {"state", "forged"}}, "GET",
         "http://h/oauth/approve?state=s+1%262&user=ann&pw=secret&remember=on&r=b&s=2&t=line1%0D%0Aline2&allow=Allow#f",
         ""},
        {"Deny access", {{"news", "yes"}, {"remember", "off"}, {"r", "a"}, {"s", "One"}}, "GET",
         "http://h/oauth/approve?state=s+1%262&user=ann&pw=&news=yes&r=a&s=One&t=line1%0D%0Aline2&deny=1#f", ""},
        {"Submit", {{"q", "x/y z"}}, "POST", "https://other/x", "q=x%2Fy+z&m=first"},
    };
    for (const auto& c : cases) {
        auto request = page.submit(c.button, c.fill);
        ASSERT_TRUE(request) << c.button;
        EXPECT_EQ(request->method, c.method) << c.button;
        EXPECT_EQ(request->url, c.url) << c.button;
        EXPECT_EQ(request->body, c.body) << c.button;
        EXPECT_EQ(request->contentType, std::string(c.method) == "POST" ? "application/x-www-form-urlencoded" : "")
            << c.button;
    }
    EXPECT_FALSE(page.submit("Help"));
    EXPECT_FALSE(page.submit("Go"));  // a script address goes nowhere
    EXPECT_FALSE(page.submit("Nothing"));
    // Forms are counted from zero, and this one is sent without a button. Its address is the
    // page's own, whose query "x" gives way to the form data.
    auto plain = page.submitForm(2);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->url, "http://h/app/login?k=v");
    EXPECT_FALSE(page.submitForm(9));
}

}  // namespace

// Pages read as a user reads them: addresses resolved, forms encoded as
// browsers encode them, text and the controls that a text names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/device.h"
#include "web_fixture.h"
#include "webkit/page.h"
#include "webkit/page_url.h"

namespace webtest {
namespace {

using webkit::resolveURL;
using webkit::WebPage;

// The base has a port, two directories, a query and a fragment, so each result shows which of
// these parts a reference keeps and which it replaces.
TEST(PageURL, ReferencesResolveAgainstThePageAddress) {
    const std::string base = "http://h.test:8080/a/b/c.html?q=1#frag";
    // Climbing stops at the root: "../../../../d" goes up further than /a/b/ is deep and still
    // gives /d. An empty reference keeps the query but loses the fragment. The scheme is put in
    // lower case while the host keeps its spelling, and a tab inside a reference is removed.
    const std::pair<const char*, const char*> cases[] = {
        {"d.html", "http://h.test:8080/a/b/d.html"},
        {"./d/", "http://h.test:8080/a/b/d/"},
        {"../d", "http://h.test:8080/a/d"},
        {"../../../../d", "http://h.test:8080/d"},
        {"/x/./y/../z", "http://h.test:8080/x/z"},
        {"?r=2", "http://h.test:8080/a/b/c.html?r=2"},
        {"#top", "http://h.test:8080/a/b/c.html?q=1#top"},
        {"", "http://h.test:8080/a/b/c.html?q=1"},
        {"//other.test/p", "http://other.test/p"},
        {"//other.test", "http://other.test/"},
        {"HTTPS://S.test/p/../q", "https://S.test/q"},
        {"  d.html\n ", "http://h.test:8080/a/b/d.html"},
        {"d\t.html", "http://h.test:8080/a/b/d.html"},
        {"mailto:someone@example.test", "mailto:someone@example.test"},
        {"..", "http://h.test:8080/a/"},
    };
    for (const auto& [ref, want] : cases) EXPECT_EQ(resolveURL(base, ref), want) << "'" << ref << "'";
    // A base without a path counts as the root, so a slash is put between host and reference.
    EXPECT_EQ(resolveURL("http://h.test", "x?y"), "http://h.test/x?y");
    EXPECT_EQ(webkit::withoutFragment("http://h.test/a#b#c"), "http://h.test/a");
    EXPECT_EQ(webkit::schemeOf("JavaScript:alert(1)"), "javascript");
    // A colon that comes after a slash belongs to the path and does not end a scheme.
    EXPECT_EQ(webkit::schemeOf("/a:b"), "");
}

// Finds the button, asks the page for its submission and flattens that to "METHOD URL BODY", so a
// case can compare one string. A missing button gives "(no button)" and a refused submission
// "(none)", which keeps the two failures apart. The page address carries a query and a fragment to
// show what a form without an action inherits.
std::string submitted(const std::string& html, const std::string& button, std::string* error = nullptr) {
    auto page = WebPage::create("http://h.test/dir/page?old=1#f", html, "text/html");
    auto control = page->findSubmit(button);
    if (!control) return "(no button)";
    auto s = page->submission(*control);
    if (!s) {
        // Written only when the submission fails; otherwise the caller's string is left as it was.
        if (error) *error = foundation::errorText(s);
        return "(none)";
    }
    // An empty body adds no trailing space, so a GET result ends with its address.
    return s->method + " " + s->url + (s->body.empty() ? "" : " " + s->body);
}

TEST(PageForms, FieldsAreTheSuccessfulControlsInTreeOrder) {
    struct Case {
        const char* what;
        std::string html;
        // Looked up with findSubmit, so it may be a value, a button's text or the description of
        // an image button.
        std::string button;
        std::string want;
    };
    // A form without an action goes to the page's own address. With GET the fields replace the old
    // query, so page?old=1#f becomes page?c=3#f. With POST the address stays whole, as
    // page?old=1#f, and the fields travel in the body.
    const Case cases[] = {
        {"unchecked boxes and nameless fields are left out, checked ones default to on",
         "<form action=go><input name=a value=1><input value=nameless><input type=checkbox name=c>"
         "<input type=checkbox name=d checked><input type=radio name=r value=x><input type=radio name=r value=y "
         "checked>"
         "<input type=submit value=Go></form>",
         "Go", "GET http://h.test/dir/go?a=1&d=on&r=y"},
        {"disabled fields and fields of a disabled fieldset are left out",
         "<form><input name=a value=1 disabled><fieldset disabled><input name=b value=2></fieldset>"
         "<input name=c value=3><button>Send</button></form>",
         "Send", "GET http://h.test/dir/page?c=3#f"},
        {"a select sends its selected options, else its first enabled one",
         "<form method=post action=/p><select name=s><option disabled>x<option>First<option>Second</select>"
         "<select name=m multiple><option selected value=1>one<option>two<option selected>three</select>"
         "<input type=submit value=OK></form>",
         "OK", "POST http://h.test/p s=First&m=1&m=three"},
        {"only the activated button sends its name",
         "<form method=post><input type=submit name=b1 value=One><input type=submit name=b2 value=Two>"
         "<button name=b3 value=3>Three</button></form>",
         "Two", "POST http://h.test/dir/page?old=1#f b2=Two"},
        {"an image button sends its click point",
         "<form><input type=image name=pic alt=Picture><input name=a value=1></form>", "Picture",
         "GET http://h.test/dir/page?pic.x=0&pic.y=0&a=1#f"},
        {"fields outside the form that name it belong to it, fields inside another form do not",
         "<form id=f1 action=one><input name=in value=1><input type=submit value=Go></form>"
         "<input name=out value=2 form=f1><form><input name=other value=3></form>",
         "Go", "GET http://h.test/dir/one?in=1&out=2"},
        {"the button may send the form elsewhere and by another method",
         "<form action=a method=get><input name=x value=\"1 2\"><button formaction=/b formmethod=post>Up</button>"
         "</form>",
         "Up", "POST http://h.test/b x=1+2"},
        {"names and values are escaped; text areas send CR LF line breaks",
         "<form method=post><input name=\"a b\" value=\"x&y=z+%\"><textarea name=t>l1\nl2</textarea>"
         "<input name=u value=\"\xC3\xA9\"><input type=submit value=S></form>",
         "S", "POST http://h.test/dir/page?old=1#f a+b=x%26y%3Dz%2B%25&t=l1%0D%0Al2&u=%C3%A9"},
        {"reset and plain buttons never submit",
         "<form><input type=reset value=R><button type=button>B</button></form>", "R", "(no button)"},
    };
    for (const auto& c : cases) EXPECT_EQ(submitted(c.html, c.button), c.want) << c.what;

    std::string error;
    // The button is found although no form surrounds it, and the failure comes from the
    // submission. That is why the result is "(none)" and not "(no button)".
    EXPECT_EQ(submitted("<input type=submit value=Lonely>", "Lonely", &error), "(none)");
    EXPECT_EQ(error, "the button belongs to no form");
}

TEST(PageReading, TextTitleAndTheControlATextNames) {
    // The body mixes what a reader sees with what must stay out of the text: a script, a hidden
    // field, a template and a style. Line breaks and the ends of blocks become newlines, and
    // buttons appear as their label in brackets.
    auto page = WebPage::create(
        "http://h.test/",
        "<html><head><title> My\n page </title><script>x()</script></head><body>"
        "<div>one <b>two</b></div><p>three<br>four</p><ul><li>a</li><li>b</li></ul>"
        "<form><input type=hidden name=h value=secret><input type=submit value=\"Allow access\" id=ok>"
        "<button name=no>Don't allow</button></form>"
        "<a href=/1>Sign in</a> <a href=/2 id=second>Sign in again</a> <a href=/3><img alt=Logo src=l.png></a>"
        "<template>hidden</template><style>p{}</style></body></html>",
        "text/html; charset=UTF-8");
    EXPECT_TRUE(page->isHTML());
    // Runs of white space shrink to one space and the ends are trimmed, so " My\n page " reads "My
    // page".
    EXPECT_EQ(page->title(), "My page");
    EXPECT_EQ(page->text(), "one two\nthree\nfour\na\nb\n[Allow access] [Don't allow]\nSign in Sign in again Logo\n");

    auto link = [&](const std::string& text) {
        auto l = page->findLink(text);
        return l ? l->href : std::string("none");
    };
    EXPECT_EQ(link("Sign in"), "http://h.test/1");  // the exact text wins over a longer one
    EXPECT_EQ(link("SECOND"), "http://h.test/2");   // by id
    EXPECT_EQ(link("again"), "http://h.test/2");    // by part of the text
    EXPECT_EQ(link("Logo"), "http://h.test/3");     // an image link by its description
    EXPECT_EQ(link("Nowhere"), "none");
    auto button = [&](const std::string& text) {
        auto b = page->findSubmit(text);
        return b ? b->label : std::string("none");
    };
    // Both labels contain this word when case is ignored; the first one on the page is expected.
    EXPECT_EQ(button("allow"), "Allow access");
    // No label contains "no", so this one is found by the button's name.
    EXPECT_EQ(button("no"), "Don't allow");
    EXPECT_EQ(button("Don't"), "Don't allow");
    // Blank text must name nothing, rather than match some label by accident.
    EXPECT_EQ(button("  "), "none");

    // The declared type decides: under text/plain the tags are ordinary characters and come back
    // unchanged.
    auto plain = WebPage::create("http://h.test/a.txt", "<b>not markup</b>", "text/plain");
    EXPECT_FALSE(plain->isHTML());
    EXPECT_EQ(plain->text(), "<b>not markup</b>");
    // Without a declared type the content is looked at, and a tag after leading white space is
    // enough to count as HTML.
    EXPECT_TRUE(WebPage::create("http://h.test/x", " <p>guessed</p>", "")->isHTML());
    EXPECT_EQ(WebPage::create("http://h.test/x", "\x89PNG", "image/png")->text(), "");
}

// File URLs name device paths and never leave the device root.
TEST_F(WebViewTest, FileURLsLoadFromTheDeviceRootOnly) {
    // The device root is shared by the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    std::string before = foundation::Device::root();
    std::string pattern = (std::filesystem::temp_directory_path() / "brimlet-webroot-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so from here on the string holds the path
    // of the new directory.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    std::filesystem::create_directories(pattern + "/root/var/mobile");
    std::ofstream(pattern + "/root/var/mobile/page.html") << "<title>Local</title><p>on the device</p>";
    std::ofstream(pattern + "/outside.html") << "<title>Outside</title>";
    foundation::Device::setRoot(pattern + "/root");

    struct Case {
        std::string url;
        std::string result;
    };
    const Case cases[] = {
        {"file:///var/mobile/page.html", "finish Local"},
        {"file:///var/mobile/../../outside.html", "fail -1100"},
        {"file:///../outside.html", "fail -1100"},
        {"file:///var/mobile/absent.html", "fail -1100"},
    };
    for (const auto& c : cases) {
        // A new delegate and view for each case keep the events and the loaded page of one address
        // from showing up in the next.
        auto d = objc::make<RecordingDelegate>();
        auto view = UIWebView::create({{0, 0}, {320, 480}});
        view->setDelegate(Value(d));
        view->loadRequest(get(c.url));
        ASSERT_TRUE(settle());
        // A load reports "start" and then its outcome, so the second event is the result.
        ASSERT_EQ(d->events.size(), 2u) << c.url;
        // The title is added only if a page was loaded, so a failure that still left a page behind
        // would not match "fail -1100".
        std::string got = d->events[1] + (view->page() ? " " + view->page()->title() : "");
        EXPECT_EQ(got, c.result) << c.url;
    }
    foundation::Device::setRoot(before);
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace webtest

#pragma once
// Acting on the web page shown: approve or deny a sign-in page, follow a
// link, submit a form, read the page. The actions start a navigation and
// return; the run loop carries it out (a script's `wait`).
//
//   approve                  deny
//   tap link "TEXT"          submit "BUTTON"
//   print page
#include <string>

#include "automation/automation.h"

namespace uikit {
class UIWebView;
}

namespace automation {

// The topmost web view on screen, or none.
uikit::UIWebView* shownWebView();

// Submits the sign-in page's decision: the submit button (else the link)
// whose text contains "Allow" (approve) or "Deny" (deny), or whose id or
// name is that word.
foundation::Result<void> approveSignIn(uikit::UIWebView* webView);
foundation::Result<void> denySignIn(uikit::UIWebView* webView);
foundation::Result<void> tapLink(uikit::UIWebView* webView, const std::string& text);
foundation::Result<void> submitForm(uikit::UIWebView* webView, const std::string& buttonText);
// "Page: TITLE", "URL: ADDRESS", then the page's text.
std::string pageDescription(const uikit::UIWebView* webView);

void registerWebVerbs();

}  // namespace automation

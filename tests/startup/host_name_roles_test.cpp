/*
 * Checks the rule that decides whether a name may fill a role, first on a table of names that fit
 * and names that do not, then on the host's own names. A class name takes no colon, and a selector
 * needs one colon per argument of its role. The options-menu role takes any number of arguments,
 * but still refuses an empty keyword, as in "present::", and text after the last colon, as in
 * "present:menu".
 */
#include <gtest/gtest.h>

#include "host/host_names.h"
#include "startup/host_name_roles.h"
#include "startup/settings.h"

namespace {

// The operation during which the options sheet gets its buttons takes what
// arguments the host gives it; the other roles keep their fixed counts.
TEST(HostNameRoles, TheOptionsSheetOperationTakesTheHostsArityAndTheOthersTheirOwn) {
    const struct {
        int entry;
        const char* name;
        bool fits;
    } cases[] = {
        {bl::kDocPresentOptionsMenu, "presentOptionsMenuFromRect:inView:animated:", true},
        {bl::kDocPresentOptionsMenu, "presentOptionsMenuAnimated:", true},
        {bl::kDocPresentOptionsMenu, "_buildOptionsMenu", true},
        {bl::kDocPresentOptionsMenu, "presentOptionsMenuFromBarButtonItem:inView:sourceRect:animated:", true},
        {bl::kDocPresentOptionsMenu, "present:menu", false},
        {bl::kDocPresentOptionsMenu, "present::", false},
        {bl::kDocPresentOptionsMenu, "9present:", false},
        {bl::kDocPresentOptionsMenu, "", false},
        {bl::kDocSheetClicked, "actionSheet:clickedButtonAtIndex:", true},
        {bl::kDocSheetClicked, "actionSheet:", false},
        {bl::kDocSheetClicked, "actionSheet:clickedButtonAtIndex:animated:", false},
        {bl::kSheetAddButton, "addButtonWithTitle:", true},
        {bl::kSheetAddButton, "addButtonWithTitle", false},
        {bl::kTypeReporterIdentifier, "typeIdentifier", true},
        {bl::kTypeReporterIdentifier, "typeIdentifier:", false},
        {bl::kComposeClass, "ComposeViewController", true},
        {bl::kComposeClass, "Compose:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bl::hostNameFitsRole(c.name, c.entry), c.fits) << c.entry << " " << c.name;
    // The index serves as both role and position, so the host's list has to stay in the order of
    // the role constants.
    for (int i = 0; i < bl::kHostNameCount; ++i) EXPECT_TRUE(bl::hostNameFitsRole(host::kHostNames[i], i)) << i;
}

}  // namespace

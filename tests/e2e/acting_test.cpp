// Scripts against the embedded cloud that act as soon as the screen lets a
// user: no `wait` for a listing, and the bookmarks panel closed as on the
// device.
#include <gtest/gtest.h>

#include "support/subprocess.h"

namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(Acting, FoldersOpenOneAfterAnotherWithoutWaitAndTheBookmarksCloseByOutsideOrBack) {
    auto r = testing_support::runBrimletScript("browse", R"S(device phone
launch
compose
tap outside
wait
tap attach
wait
tap button 4
wait
tap row “Add Account” in “Box”
wait
approve
wait
tap row "Archive"
tap row "Large"
wait
print screen
expect "About large.txt"
tap item "Bookmarks"
wait
print screen
expect "right=[Clear]"
tap outside
wait
print screen
tap item "Bookmarks"
wait
tap back
wait
print screen
expect "About large.txt"
)S");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "right=[Clear]"), 1u) << "the panel closes each time\n" << r.out;
}

}  // namespace

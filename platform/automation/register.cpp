/*
 * Gathers the verb registrations of this layer in one call; the local static's initializer runs
 * them the first time and never again.
 */
#include "automation/register.h"

#include "automation/finder_verbs.h"
#include "automation/picker_verbs.h"
#include "automation/search_verbs.h"
#include "automation/web_verbs.h"

namespace automation {

void registerVerbs() {
    static const bool done = [] {
        registerWebVerbs();
        registerPickerVerbs();
        registerFinderVerbs();
        registerSearchVerbs();
        return true;
    }();
    (void)done;
}

}  // namespace automation

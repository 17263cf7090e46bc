/*
 * Runs the three registration functions the first time registerVerbs() is called; later calls find
 * the static set and do nothing.
 */
#include "automation/register.h"

#include "automation/finder_verbs.h"
#include "automation/picker_verbs.h"
#include "automation/web_verbs.h"

namespace automation {

void registerVerbs() {
    static const bool done = [] {
        registerWebVerbs();
        registerPickerVerbs();
        registerFinderVerbs();
        return true;
    }();
    (void)done;
}

}  // namespace automation

#pragma once
namespace automation {
// Registers the script verbs and finders of the pickers, the web view and
// the file browser. The toolkit layers below know nothing of acting as the
// user, so the layer above adds their verbs; idempotent.
void registerVerbs();
}  // namespace automation

#pragma once
namespace uikit {
// Registers the toolkit's views, controllers, bars, tables, popovers,
// alerts and gestures with the runtime; idempotent.
void registerCoreClasses();
// The activity classes exist only on systems that have them: the host
// calls this at launch when its system option says so.
void registerActivityClasses();
}  // namespace uikit

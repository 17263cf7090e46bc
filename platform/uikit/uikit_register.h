#pragma once
namespace uikit {
// Registers every class of the toolkit, in dependency order; idempotent.
void registerClasses();
// Registers the toolkit's views, controllers, bars, tables, popovers,
// alerts, gestures and touches with the runtime; idempotent.
void registerCoreClasses();
// The web view and its scroll view; idempotent.
void registerWebClasses();
// The image picker and its screens; idempotent.
void registerPickerClasses();
// The activity classes exist only on systems that have them: the host
// calls this at launch when its system option says so.
void registerActivityClasses();
}  // namespace uikit

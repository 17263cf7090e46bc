#pragma once
// Registration of the foundation services with the runtime: notifications,
// URLs, bundles, application proxies and errors.
namespace foundation {
void registerServiceClasses();
}

#pragma once
// Registers the cloud browser's classes with the runtime, so that the
// attachment menu can make its controller by name.

namespace bl {

void registerCloudClasses();

}  // namespace bl

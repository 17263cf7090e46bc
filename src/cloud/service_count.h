#pragma once
// How many cloud services the library knows, for small headers that size
// their arrays by it: the count of the service identity table.
#include "common/service_identity.h"

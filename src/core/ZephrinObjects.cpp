/*
 * Starts the bundle's instance counter at zero and checks the interface pointer's position at
 * compile time.
 */
#include "core/ZephrinObjects.h"

#include <cstddef>

int32_t ZephrinObjects::instanceCount = 0;

static_assert (offsetof (ZephrinObjects, commonInterface) == 8 * sizeof (void*),
               "the entry library finds the interface as the ninth pointer");

#include "performance/ControlMappingManager.h"

ControlMappingManager::ControlMappingManager (ZephrinObjects* context)
    : objects (context)
{
}

ControlMappingManager::~ControlMappingManager() = default;

// Mappings are made only by the mapping code itself; until it joins there are none to remove.
void ControlMappingManager::UnlearnControlsForModule (Module*, bool)
{
}

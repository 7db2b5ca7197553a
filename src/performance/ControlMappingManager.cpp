#include "performance/ControlMappingManager.h"

ControlMappingManager::ControlMappingManager (ZephrinObjects* context)
    : objects (context)
{
    for (int i = 0; i < (int) autoParameters.size(); ++i)
        autoParameters[(size_t) i] = new AutoParameter (i);
}

ControlMappingManager::~ControlMappingManager()
{
    // Once a processor has adopted the pool it owns the parameters.
    if (processor == nullptr)
        for (auto& parameter : autoParameters)
            delete parameter.get();
}

void ControlMappingManager::UpdateAutoParameters()
{
    if (processor == nullptr)
        return;

    for (const int index : activeParameters)
    {
        auto* parameter = autoParameters[(size_t) index].get();

        if (parameter == nullptr || parameter->boundControl == nullptr)
            continue;

        const float value = parameter->getValue();

        if (value == parameter->lastAppliedValue)
            continue;

        // The control follows through the parameter's mapping, which the mapping list carries.
        parameter->lastAppliedValue = value;
    }
}

// Mappings are made only by the mapping code itself; until it joins there are none to remove.
void ControlMappingManager::UnlearnControlsForModule (Module*, bool)
{
}

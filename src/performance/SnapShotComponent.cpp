#include "performance/SnapShotComponent.h"

#include "core/ZephrinConstants.h"

SnapShotComponent::SnapShotComponent (ZephrinObjects* objects)
    : ZephrinComponent (objects, nullptr)
{
    SetName (SNAP_PREFIX + juce::String (zephrinID));
}

void SnapShotComponent::SetComponentValue (double value, bool, bool)
{
    if (value != 0.0)
        sendChangeMessage();
}

void SnapShotComponent::thread_safe_repaint (juce::Rectangle<int>, bool)
{
    sendChangeMessage();
}

void SnapShotComponent::thread_safe_SetComponentNormalizedValue (double value, bool, bool, bool)
{
    if (value == 1.0)
        sendChangeMessage();
}

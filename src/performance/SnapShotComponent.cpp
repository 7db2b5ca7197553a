#include "performance/SnapShotComponent.h"

#include "core/ZephrinConstants.h"

SnapShotComponent::SnapShotComponent (ZephrinObjects* objects)
    : ZephrinComponent (objects, nullptr)
{
    SetName (SNAP_PREFIX + juce::String (zephrinID));
}

void SnapShotComponent::SetComponentValue (double value, bool, bool)
{
    // A change message takes the toolkit's message-queue lock.
    if (juce::Thread::getCurrentThreadId() != messageThread)
    {
        if (value == 1.0)
            recallDue = true;

        return;
    }

    // The message thread's call may carry a later value of the same burst: a full value that
    // came before it still recalls.
    if (recallDue.exchange (false) || value == 1.0)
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

/*
 * Passes JUCE mouse callbacks on to the ZephrinComponent side of the same object, where the
 * notification handlers live. Each override goes through one helper that finds that side at run
 * time, since this base class does not derive from it.
 */
#include "widgets/JavaMouseComponent.h"

#include "widgets/ZephrinComponent.h"

namespace
{
// The cast is a cross-cast from the JUCE base to a sibling base of the final widget; when the
// object has no ZephrinComponent base it yields null and the event is dropped.
template <typename Handler>
void passOn (juce::Component& component, Handler handler)
{
    if (auto* widget = dynamic_cast<ZephrinComponent*> (&component))
        handler (*widget);
}
}

void JavaMouseComponent::mouseMove (const juce::MouseEvent& e)
{
    passOn (*this, [&e] (ZephrinComponent& w) { w.ProcessMouseMoveForNotifications (e); });
}

void JavaMouseComponent::mouseDrag (const juce::MouseEvent& e)
{
    passOn (*this, [&e] (ZephrinComponent& w) { w.ProcessMouseMoveForNotifications (e); });
}

void JavaMouseComponent::mouseExit (const juce::MouseEvent& e)
{
    passOn (*this, [&e] (ZephrinComponent& w) { w.ProcessMouseExitForNotifications (e); });
}

void JavaMouseComponent::mouseDown (const juce::MouseEvent& e)
{
    passOn (*this, [&e] (ZephrinComponent& w) { w.ProcessMouseDownForNotifications (e); });
}

void JavaMouseComponent::mouseUp (const juce::MouseEvent& e)
{
    passOn (*this, [&e] (ZephrinComponent& w) { w.ProcessMouseUpForNotifications (e); });
}

void JavaMouseComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    passOn (*this, [&e] (ZephrinComponent& w) { w.ProcessMouseDoubleClickForNotifications (e); });
}

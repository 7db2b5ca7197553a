/*
 * Holds the followed component's size in step: a resize of that component sets the holder to the
 * right and bottom edge of its transformed area.
 */
#include "rack/CabContentHolder.h"

CabContentHolder::~CabContentHolder()
{
    Follow (nullptr);
}

void CabContentHolder::Follow (juce::Component* component)
{
    if (auto* old = followed.get())
        old->removeComponentListener (this);

    // The weak reference turns null if the component is deleted first, so a later Follow does not
    // touch it.
    followed = component;

    if (component != nullptr)
        component->addComponentListener (this);
}

juce::Rectangle<int> CabContentHolder::FollowedArea() const
{
    auto* component = followed.get();

    if (component == nullptr)
        return {};

    return getLocalArea (component, component->getLocalBounds());
}

void CabContentHolder::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Only the size follows: the viewport places the holder when it scrolls.
    if (wasResized && &component == followed.get())
        setSize (FollowedArea().getRight(), FollowedArea().getBottom());
}

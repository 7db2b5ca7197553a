/*
 * Walks up the parents before testing the component itself, so a main interface nested in another
 * one gets the outer one as its answer.
 */
#include "ui/foundation/InWindowParent.h"

juce::Component* InWindowParent::find (juce::Component* near)
{
    if (near == nullptr)
        return nullptr;

    for (auto* c = near->getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<InWindowParent*> (c) != nullptr)
            return c;

    if (dynamic_cast<InWindowParent*> (near) != nullptr)
        return near;

    return near->getTopLevelComponent();
}

/*
 * Compares where two modules will come to rest, not where they are drawn, so sorting during a
 * slide gives the final order.
 */
#include "rack/ModulePositionComparator.h"

#include "rack/Module.h"

juce::Rectangle<int> ModulePositionComparator::targetBounds (Module* module)
{
    return juce::Desktop::getInstance().getAnimator().getComponentDestination (module);
}

int ModulePositionComparator::compareElements (Module* first, Module* second)
{
    const int a = targetBounds (first).getX();
    const int b = targetBounds (second).getX();
    return a < b ? -1 : (a > b ? 1 : 0);
}

#pragma once

#include <juce_core/juce_core.h>

class ZephrinComponent;

/** Told when a widget it listens to is deleted; widgets hold it weakly. */
class ZephrinComponentListener
{
public:
    virtual ~ZephrinComponentListener()
    {
        masterReference.clear();
    }

    /** Called from the widget's destructor, before the widget lets go of its Java twin. */
    virtual void OnDelete (ZephrinComponent*) {}

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinComponentListener)
};

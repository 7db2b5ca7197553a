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

    /** Called when a panel is about to delete the widget, while it is still whole: a listener
        that another thread may be calling it through lets go of it here. */
    virtual void OnGoing (ZephrinComponent*) {}

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinComponentListener)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Marks an instance's main interface, so that pop-ups and dialogs of lower layers can place
    themselves inside the plug-in window without knowing the interface class. */
class InWindowParent
{
public:
    virtual ~InWindowParent() = default;

    /** Where a pop-up opened from near goes: the nearest main interface above it, else near when
        it is one, else near's top-level component. Null only for a null near. */
    static juce::Component* find (juce::Component* near);
};

#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class ZephrinLabel;

/** The link of one perform control to its name label. The control's own name is the key by which
    renames, their undo steps, clearing and variations find it; the default name is what its
    label shows until the user names it, translated when a translation is installed. */
class PerformParameter
{
public:
    PerformParameter (ZephrinObjects* objects, ZephrinComponent* control, ZephrinLabel* label, juce::String defaultName);
    virtual ~PerformParameter();

    /** Shows the name on the label (grey for the default name, white otherwise); with undoable
        and a changed name the rename is recorded into the rack's current transaction. */
    virtual void SetDisplayName (juce::String name, bool undoable);

    bool HasDefaultName() const  { return displayName == defaultName; }

    ZephrinObjects* objects = nullptr;
    ZephrinLabel* label = nullptr;
    juce::WeakReference<ZephrinComponent> control;
    juce::String key;
    juce::String defaultName;
    juce::String displayName;

    static constexpr juce::uint32 defaultNameColour = 0xff969696;
    static constexpr juce::uint32 ownNameColour = 0xffffffff;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PerformParameter)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformParameter)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

struct ZephrinObjects;
class ZephrinJack;

/** What jacks need of the instance's cable manager above them: its jack registry, the Java twins
    and plugs of its cables, and the undo records of multi-jack changes. The cable manager provides it. */
class CableHost
{
public:
    virtual ~CableHost() = default;

    virtual void registerJack (ZephrinJack* jack) = 0;
    virtual void unregisterJack (ZephrinJack* jack) = 0;

    /** The Java twin of the cable with that id, or null. */
    virtual jobject cableTwin (unsigned int cableId) const = 0;

    /** True when the cable with that id exists. */
    virtual bool hasCable (unsigned int cableId) const = 0;

    /** Draws the plug of the cable at the end that jack holds, in the coordinates of target. */
    virtual void paintPlug (juce::Graphics& g, unsigned int cableId, const ZephrinJack& jack, juce::Component& target) = 0;

    /** The overlay that cable points are measured in. */
    virtual juce::Component* cableLayer() = 0;

    /** Whether multi-jacks grow and shrink with their cables. */
    virtual bool multiJacksAutoSize() const = 0;

    /** Performs a multi-jack undo record of kind 0 (add) or 1 (remove) for a sub-jack. */
    virtual void recordSubJackChange (int kind, ZephrinJack& jack) = 0;

    /** Repaints the cable's area. */
    virtual void invalidateCable (unsigned int cableId) = 0;

    /** Refreshes a cable's end points from its jacks. */
    virtual void refreshCable (unsigned int cableId) = 0;

    /** The cable host of an instance's rack, or null. */
    static CableHost* of (const ZephrinObjects* objects);
};

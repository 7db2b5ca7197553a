#pragma once

#include "core/CableType.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

class CableMgr;
class ZephrinJack;

/** One patch cable between two jacks. It is no component: the cable layer paints it. Its
    component id is the cable id by which jacks, undo records and the manager name it, and its Java
    twin carries the signal between the jacks' twins. Message thread. */
class Cable : public ZephrinComponent
{
public:
    /** A new unattached cable with a Java twin of that kind (none when the engine gives none). */
    Cable (ZephrinObjects* objects, CableMgr* manager, CableType twinKind);
    ~Cable() override;

    void Destroy() override;

    /** Attaches both ends (0 frees an end); refuses, freeing both, a pair of jacks that are not
        an input and an output of one signal kind. */
    bool setJacks (unsigned int id1, unsigned int id2, bool undoable);

    ZephrinJack* getJack1 (bool refresh);
    ZephrinJack* getJack2 (bool refresh);

    void SetColor (juce::Colour newColour);
    juce::Colour GetColor() const                       { return colour; }

    /** Re-reads both end points from the jacks and rebuilds the path. */
    void RefreshEnds();

    /** The twin's signal level; 0 without a twin. */
    double GetHighValue();

    void UpdatePath (bool force);
    juce::Rectangle<int> GetBounds() const;
    void Invalidate();

    /** Draws the cable into a layer's graphics. */
    void paint (juce::Graphics& g, float opacity);

    /** Draws the plug at end 1 and/or end 2 in target's coordinates. */
    void paintPlugEnds (juce::Graphics& g, bool end1, bool end2, juce::Component& target);

    CableMgr* cableMgr = nullptr;
    unsigned int jack1Id = 0;
    unsigned int jack2Id = 0;
    CableType kind = CableType::audio;
    juce::Colour colour { 0xffffb300 };
    juce::Point<float> end1Point, end2Point;
    float sagFactor = 1.0f;
    float plugSize = 8.0f;
    bool stretching = false;
    /** Set while a label's text editor lies over the cable: the layer does not draw it. */
    bool hidden = false;
    int antDirection = 1;
    jmethodID highValueMethod = nullptr;
    juce::Path path;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Cable)

private:
    ZephrinJack* findJack (unsigned int id, juce::WeakReference<ZephrinJack>& cache, bool refresh);

    juce::WeakReference<ZephrinJack> jack1Cache, jack2Cache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cable)
};

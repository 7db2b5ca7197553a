#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

struct ZephrinObjects;
class ZephrinJack;
class ZephrinMultiJack;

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

    /** The jack at the other end of the cable from jack, or null. */
    virtual ZephrinJack* partnerJackOf (unsigned int cableId, const ZephrinJack& jack) = 0;

    /** Refreshes a cable's end points from its jacks. */
    virtual void refreshCable (unsigned int cableId) = 0;

    //==============================================================================
    // Patching by mouse; points are in the cable layer's coordinates.

    /** The first drag event on a jack: picks its cable up or starts a new one; with all, every
        cable of the jack's multi-jack follows. */
    virtual void OnCableDrag_Start (ZephrinJack* jack, juce::Point<float> point, bool all) = 0;
    virtual void OnCableDrag_Continue (juce::Point<float> point, const juce::MouseEvent& event) = 0;
    virtual void OnCableDrag_End (juce::Point<float> point) = 0;

    virtual bool IsQuickConnectMode() const = 0;
    virtual void SetQuickConnectMode (bool on) = 0;

    /** Quick connect lasts while the command key is held. */
    void EndQuickConnectWithout (const juce::ModifierKeys& mods)
    {
        if (! mods.isCommandDown() && IsQuickConnectMode())
            SetQuickConnectMode (false);
    }
    virtual void OnQuickConnectJack (ZephrinJack* jack) = 0;
    virtual void OnQuickConnectJack (ZephrinMultiJack* multiJack) = 0;

    /** Records the jack under the mouse (0 for none) and repaints the cables it emphasises. */
    virtual void SetHoverJack (unsigned int jackId) = 0;

    /** Follows the mouse over the rack: module under the mouse, cables that step aside. */
    virtual void HandleMouseMoveCableLogic (const juce::MouseEvent& event) = 0;

    /** Recolours the cables as one undo step "Set Cable Color". */
    virtual void RecolourCables (const juce::Array<unsigned int>& cableIds, juce::Colour colour) = 0;

    /** Disconnects the cables as one undo step under that name. */
    virtual void DisconnectCables (const juce::Array<unsigned int>& cableIds, const juce::String& stepName) = 0;

    /** The colour, or the random choice, of cables made from now on. */
    virtual void SetNewCableColour (juce::Colour colour, bool random) = 0;

    /** Whether the platter opens and closes in frames rather than at once. */
    virtual bool PlatterAnimationsOn() const = 0;

    /** The cable host of an instance's rack, or null. */
    static CableHost* of (const ZephrinObjects* objects);

    /** The one path by which a mouse move over the rack's cabinets, modules and widgets reaches the
        cable host, when the instance's rack has one. */
    static void FollowMouse (const ZephrinObjects* objects, const juce::MouseEvent& event);
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class ZephrinMultiJack;

/** What multi-jacks need of the instance's bus manager above them: membership, the bus records
    they show, their undo record, the redraw of the markers and the bus items of their menu. The
    bus manager provides it. Message thread. */
class BusHost
{
public:
    virtual ~BusHost() = default;

    /** Channels 1 to numChannels of each kind can carry a bus. */
    static constexpr int numChannels = 32;

    /** Counts the multi-jack as a member of the bus of its kind on that channel, when there is one. */
    virtual void addJackToBus (ZephrinMultiJack* jack, int channel) = 0;
    virtual void removeJackFromBus (ZephrinMultiJack* jack, int channel) = 0;

    /** The name and colour of the bus of that kind and channel; false when there is none. */
    virtual bool findBus (int kind, int channel, juce::String& name, juce::Colour& colour) = 0;

    /** Creates the bus of that kind and channel without undo. */
    virtual void createBus (int kind, int channel, const juce::String& name, juce::Colour colour) = 0;

    /** Every multi-jack of the rack of that kind on that channel. */
    virtual juce::Array<juce::WeakReference<ZephrinMultiJack>> jacksOnBus (int kind, int channel) = 0;

    /** Performs the multi-jack's undo record of a bus change already made. */
    virtual void recordBusChange (ZephrinMultiJack& jack, int oldChannel, int newChannel) = 0;

    /** False while the rack saves a cabinet to the library: multi-jacks then leave out their bus. */
    virtual bool saveBusAssignments() const = 0;

    /** Draws the cable layer anew, markers included. */
    virtual void refreshBusLayer() = 0;

    /** Repaints an area of the cable layer, in that layer's coordinates. */
    virtual void invalidateBusLayer (juce::Rectangle<int> area) = 0;

    virtual juce::String busTypeName (int kind) const = 0;
    virtual int numBuses (int kind) const = 0;
    virtual bool busHasInputAndOutputJacks (int kind, int channel) = 0;

    /** Begins a new undo transaction of the rack under that name. */
    virtual void beginBusTransaction (const juce::String& name) = 0;

    /** A choice of bus (0: none) for the multi-jack from its menu. */
    virtual void setBus (ZephrinMultiJack* jack, int channel, bool undoable) = 0;

    /** Opens the bus chooser to put the multi-jack on a new bus. */
    virtual void showNewBusChooser (ZephrinMultiJack* jack) = 0;

    virtual void convertBusToCables (int kind, int channel) = 0;

    /** The bus host of an instance's rack, or null. */
    static BusHost* of (const ZephrinObjects* objects);
};

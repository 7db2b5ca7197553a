#pragma once

#include "jvm/support/PatchTest.h"

#include "routing/BusManager.h"

/** A patch whose rack's bus manager is at hand, with look-ups of what Java was told. */
class BusTest : public PatchTest
{
protected:
    using Info = BusManager::_TBusInfo;

    void SetUp() override;

    static Info record (int channel, const juce::String& name, juce::uint32 colour = 0xff193866);

    /** Creates (or edits) the bus of that type and channel. */
    bool addBus (int type, int channel, const juce::String& name, juce::uint32 colour = 0xff193866, bool undoable = false);

    /** A copy of the bus record; channel -99 when there is no such bus. */
    Info busInfo (int type, int channel);

    /** The highest channel of a bus type that the instance's Java context last heard; -1 when
        it heard none. */
    int javaHighest (int type);

    /** The channel the multi-jack's Java twin was told (-1: none). */
    int javaChannel (ZephrinMultiJack* jack);

    BusManager* buses = nullptr;
};

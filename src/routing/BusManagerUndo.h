#pragma once

#include "routing/BusManager.h"

#include <juce_data_structures/juce_data_structures.h>

/** The undo record of one bus added, removed or edited. It finds its bus by type and channel,
    never by pointer. Message thread. */
class BusManagerUndo : public juce::UndoableAction
{
public:
    enum UndoType
    {
        UndoAddBus = 0,
        UndoRemoveBus = 1,
        UndoEditBus = 2
    };

    BusManagerUndo (BusManager& manager, UndoType type, const BusManager::_TBusInfo& oldInfo,
                    const BusManager::_TBusInfo& newInfo);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override  { return 72; }

    BusManager& manager;
    UndoType undoType;
    bool skipFirstPerform = true;
    BusManager::_TBusInfo oldInfo;
    BusManager::_TBusInfo newInfo;

private:
    /** Edits the bus of from.channel into to, carrying the multi-jacks already on to's channel. */
    void moveBus (const BusManager::_TBusInfo& from, const BusManager::_TBusInfo& to);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusManagerUndo)
};

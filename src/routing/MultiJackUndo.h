#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;
class ZephrinJack;
class ZephrinMultiJack;

/** The undo record of a sub-jack added to or removed from a multi-jack, or of its bus changed. It
    finds the multi-jack again by its module's Uuid and its name. Message thread. */
class MultiJackUndo : public juce::UndoableAction
{
public:
    enum TMultiJackUndoType
    {
        kAddJack = 0,
        kRemoveJack = 1,
        kSetBus = 2
    };

    /** For kAddJack and kRemoveJack: records the sub-jack's module, multi-jack, index and id. */
    MultiJackUndo (ZephrinObjects* objects, TMultiJackUndoType kind, ZephrinJack* jack);

    /** For kSetBus: records the multi-jack's module and name and the two channels. */
    MultiJackUndo (ZephrinObjects* objects, ZephrinMultiJack& multiJack, int oldChannel, int newChannel);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                      { return 32; }

    ZephrinObjects* objects = nullptr;
    TMultiJackUndoType kind = kAddJack;
    juce::String moduleUuid;
    juce::String multiJackName;
    int jackIndex = -1;
    unsigned int jackId = 0;
    bool skipFirstPerform = true;
    int oldChannel = 0;
    int newChannel = 0;

private:
    ZephrinMultiJack* findMultiJack() const;
    bool addBack (ZephrinMultiJack& multiJack);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiJackUndo)
};

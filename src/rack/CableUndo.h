#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

struct ZephrinObjects;
class Cable;
class ZephrinJack;

/** The undo record of a cable connected, disconnected or recoloured. It names each end by its
    module's Uuid, its multi-jack's name and its sub-jack index, never by pointer. Message thread. */
class CableUndo : public juce::UndoableAction
{
public:
    enum TCableUndoType
    {
        connection = 0,
        disconnection = 1,
        colourChange = 2
    };

    /** From two registered jacks; the first perform does nothing. */
    CableUndo (ZephrinObjects* objects, TCableUndoType kind, unsigned int id1, unsigned int id2, juce::Colour colour);

    /** From a cable's ends; a colour change applies newColour at its first perform. */
    CableUndo (ZephrinObjects* objects, TCableUndoType kind, Cable& cable, juce::Colour newColour);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override                      { return 64; }

    struct End
    {
        juce::String moduleUuid;
        juce::String multiJackName;
        int index = -1;
    };

    ZephrinObjects* objects = nullptr;
    End end1, end2;
    TCableUndoType kind = connection;
    juce::Colour colourBefore, colourAfter;
    bool skipFirstPerform = true;

private:
    bool connect (juce::Colour colour);
    bool disconnect();
    bool recolour (juce::Colour colour);
    ZephrinJack* findJack (const End& end);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableUndo)
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ZephrinObjects;
class JavaModule;

/** Undoable addition or deletion of one module, found by its cabinet's id and its Uuid text.
    Redo of an addition re-creates the module from its catalog product with the same Uuid. */
class ModuleAddDelUndo : public juce::UndoableAction
{
public:
    enum MadType
    {
        addition = 0,
        deletion = 1
    };

    /** From a module in the rack: its class, cabinet (else cabinetID), x (its own when negative),
        selection, Uuid and state. An addition's first perform changes nothing. */
    ModuleAddDelUndo (ZephrinObjects* objects, JavaModule* module, MadType kind, int x, unsigned int cabinetID);

    /** An addition from the library: the first perform creates the module when performOnFirst is set;
        with newModule the first creation takes the new module's Uuid and state. */
    ModuleAddDelUndo (ZephrinObjects* objects, juce::String packageClassName, unsigned int cabinetID, int x,
                      bool performOnFirst, bool newModule);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 80; }

    /** A Uuid from its text: hexadecimal digits in order, other characters skipped, 16 bytes, zero-filled. */
    static juce::Uuid UuidFromText (const juce::String& text);

    ZephrinObjects* objects = nullptr;
    MadType kind = addition;
    juce::String packageClassName;
    unsigned int cabinetID = 0;
    int x = -1;
    bool selected = false;
    juce::ValueTree moduleState;
    juce::String moduleUuid;
    bool newModule = false;
    bool skipFirstPerform = false;

private:
    bool addModule();
    bool removeModule();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleAddDelUndo)
};

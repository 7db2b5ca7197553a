#pragma once

#include "performance/ZephrinMapping.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

struct ZephrinObjects;
class ControlMappingManager;

/** One undoable change of an instance's mapping list: an addition, a removal or an update of one
    mapping. Its first perform does nothing: the code that makes the record has already made the
    change. It finds the mapping manager through the instance each time, never by a pointer of its
    own, and finds its mapping by the whole record, so a sorted list or a second mapping of the
    same control or source is never changed in its place. */
class ControllerMappingUndo : public juce::UndoableAction
{
public:
    enum Type
    {
        add = 0,
        remove = 1,
        update = 2
    };

    /** An addition or removal of the mapping with that data. */
    ControllerMappingUndo (ZephrinObjects* objects, const ZephrinMapping::MapData& record, int type);

    /** An update from before to after. */
    ControllerMappingUndo (ZephrinObjects* objects, const ZephrinMapping::MapData& before, const ZephrinMapping::MapData& after);

    ~ControllerMappingUndo() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override  { return 112; }

    ZephrinObjects* zephrinObjects = nullptr;
    std::unique_ptr<ZephrinMapping::MapData> record;
    std::unique_ptr<ZephrinMapping::MapData> after;
    int type = add;
    bool firstPerform = true;

private:
    ControlMappingManager* manager() const;

    JUCE_DECLARE_NON_COPYABLE (ControllerMappingUndo)
};

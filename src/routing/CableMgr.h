#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class CabinetMgr;
class ZephrinJack;

/** The transparent overlay over the whole rack that owns the cables and the registry of jacks. */
class CableMgr : public juce::Component
{
public:
    CableMgr (ZephrinObjects* objects, CabinetMgr* rack);
    ~CableMgr() override;

    /** Adds a jack to the registry unless it is there. */
    void RegisterJack (ZephrinJack* jack);

    /** Removes a jack from the registry; a jack that is not there is ignored. */
    void UnregisterJack (ZephrinJack* jack);

    /** Disconnects and deletes one cable; false when no cable has that id. */
    bool DeleteCable (unsigned int cableID, bool undoable);

    /** Disconnects and deletes every cable, without undo. */
    void DeleteAll();

    /** Re-reads cable end points after jacks moved. */
    void UpdateOtherCablesIfNecessary (bool onlySelected, bool flag);

    ZephrinObjects* objects = nullptr;
    CabinetMgr* cabinetMgr = nullptr;
    juce::Array<ZephrinJack*> jacks;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgr)
};

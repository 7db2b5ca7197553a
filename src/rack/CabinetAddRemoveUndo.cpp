#include "rack/CabinetAddRemoveUndo.h"

#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"

CabinetAddRemoveUndo::CabinetAddRemoveUndo (ZephrinObjects* context, int recordKind, unsigned int id, int listIndex, bool wasSelected)
    : objects (context),
      kind (recordKind),
      cabinetID (id),
      index (listIndex),
      selected (wasSelected)
{
}

bool CabinetAddRemoveUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    return kind == removal ? removeCabinet() : createCabinet();
}

bool CabinetAddRemoveUndo::undo()
{
    return kind == addition ? removeCabinet() : createCabinet();
}

bool CabinetAddRemoveUndo::removeCabinet()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* cabinet = rack != nullptr ? rack->GetCabinet (cabinetID) : nullptr;

    if (cabinet == nullptr)
        return false;

    rack->Remove (cabinet, true, false);
    return true;
}

bool CabinetAddRemoveUndo::createCabinet()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return false;

    auto* cabinet = rack->Add (index, false);

    if (cabinet == nullptr)
        return false;

    // Adding selected the cabinet under its fresh id; the selection must name the id it gets back.
    const auto freshID = cabinet->zephrinID;
    cabinet->SetID (cabinetID, true);

    if (const int listed = rack->selectedCabinetIDs.indexOf (freshID); listed >= 0)
        rack->selectedCabinetIDs.set (listed, cabinetID);

    if (selected)
        rack->SelectCabinet (cabinetID, true, false, false);

    return true;
}

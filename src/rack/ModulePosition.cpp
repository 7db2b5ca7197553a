/*
 * Records where movable modules rest before and after a move and puts them back on undo or redo.
 * PrepareForMove must run before the move and MoveIsFinished after it; the entries that differ are
 * what MoveTo replays. Modules and cabinets are looked up afresh by id each time, so no pointer is
 * kept.
 */
#include "rack/ModulePosition.h"

#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"

void ModulePosition::PrepareForMove()
{
    prepared.clear();
    moves.clear();

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return;

    for (int i = 0; i < rack->NumModules (true); ++i)
    {
        auto* module = rack->GetModuleByIndex (i);

        if (module == nullptr || ! module->CanBeMoved())
            continue;

        // A module in no cabinet is recorded with cabinet id 0.
        auto* cabinet = module->GetCabinet();
        prepared.add ({ cabinet != nullptr ? cabinet->zephrinID : 0u, module->uuid.toString(), module->originalPosition.x });
    }
}

void ModulePosition::MoveIsFinished()
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack != nullptr)
    {
        for (auto& entry : prepared)
        {
            auto* module = rack->findModuleByUuid (entry.moduleUuid);

            if (module == nullptr || ! module->CanBeMoved())
                continue;

            auto* cabinet = module->GetCabinet();
            const CabModPos now { cabinet != nullptr ? cabinet->zephrinID : 0u, entry.moduleUuid, module->originalPosition.x };

            // A module that went from x 0 to 120 in one cabinet is kept; one that came back to its
            // old place is dropped.
            if (now.cabinetID != entry.cabinetID || now.x != entry.x)
                moves.add ({ entry, now });
        }
    }

    prepared.clear();
}

bool ModulePosition::MoveTo (bool undoing)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return false;

    bool allFound = true;

    for (auto& entry : moves)
    {
        const auto& target = undoing ? entry.before : entry.after;
        const auto& source = undoing ? entry.after : entry.before;
        auto* module = rack->findModuleByUuid (target.moduleUuid);

        // A module that is gone is skipped and does not make the whole step fail.
        if (module == nullptr)
            continue;

        auto* targetCabinet = rack->GetCabinet (target.cabinetID);

        // Without the cabinet the record can no longer be trusted; failing clears the history.
        if (targetCabinet == nullptr)
        {
            allFound = false;
            continue;
        }

        if (source.cabinetID == target.cabinetID)
        {
            Cabinet::MoveModuleToPosition (module, target.x);
            continue;
        }

        // Detach from the cabinet that actually holds it, so the module never has two owners.
        if (auto* holder = module->cabinet)
            holder->Remove (module, false, false);

        // Adding may start a slide; cancelling it with true puts the module at its end position at
        // once.
        targetCabinet->Add (module, { target.x, 0 }, true);
        juce::Desktop::getInstance().getAnimator().cancelAnimation (module, true);
    }

    // Done once, after all modules are in place.
    rack->UpdateCabinetSizes (true);
    return allFound;
}

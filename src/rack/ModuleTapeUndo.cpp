/*
 * Replays a tape change by deleting the tape with the recorded id and, where the target state has
 * one, building it anew. A missing module is passed over and the step still reports success, so
 * the history survives.
 */
#include "rack/ModuleTapeUndo.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "rack/ModuleNoteTape.h"

ModuleTapeUndo::ModuleTapeUndo (ZephrinObjects* context, bool skip, int recordKind, juce::String module,
                                int id, TapeStuff stateBefore, TapeStuff stateAfter)
    : objects (context),
      skipNextPerform (skip),
      kind (recordKind),
      moduleID (std::move (module)),
      tapeID (id),
      before (std::move (stateBefore)),
      after (std::move (stateAfter))
{
}

void ModuleTapeUndo::apply (const TapeStuff& state, bool recreate)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* module = rack != nullptr ? rack->findModuleByUuid (moduleID) : nullptr;

    if (module == nullptr)
        return;

    // The old tape goes first, so that two tapes never share the id.
    module->DeleteModuleNote (tapeID);

    if (! recreate)
        return;

    if (auto* tape = module->AddModuleNote (state.text, state.bounds.getPosition(), false, true))
    {
        tape->SetStyle (state.style, false);
        tape->setBounds (state.bounds);
        // Restores the recorded id, by which earlier and later records find this tape.
        tape->tapeID = tapeID;
    }
}

bool ModuleTapeUndo::perform()
{
    if (skipNextPerform)
    {
        skipNextPerform = false;
        return true;
    }

    // Redoing a removal only deletes, and so does undoing an addition; a change rebuilds the tape
    // both ways.
    apply (after, kind == kAdd || kind == kChange);
    return true;
}

bool ModuleTapeUndo::undo()
{
    apply (before, kind == kRemove || kind == kChange);
    return true;
}

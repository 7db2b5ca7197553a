/*
 * Replays and reverses three edits of a multi-jack: a sub-jack added, a sub-jack removed, or the
 * bus channel changed. The constructors record names, ids and channels instead of widget pointers,
 * and perform() and undo() look the multi-jack up afresh from them, so a record stays usable when
 * widgets have been rebuilt in between. Adding and removing mirror each other: undoing one runs
 * the same call as performing the other.
 */
#include "routing/MultiJackUndo.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "routing/CableMgr.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

MultiJackUndo::MultiJackUndo (ZephrinObjects* context, TMultiJackUndoType type, ZephrinJack* jack)
    : objects (context), kind (type)
{
    if (jack == nullptr)
        return;

    CableMgr::DescribeJack (jack, moduleUuid, multiJackName, jackIndex);
    jackId = jack->zephrinID;
}

MultiJackUndo::MultiJackUndo (ZephrinObjects* context, ZephrinMultiJack& multiJack, int before, int after)
    : objects (context), kind (kSetBus), oldChannel (before), newChannel (after)
{
    if (auto* module = dynamic_cast<Module*> (multiJack.module.get()))
        moduleUuid = module->uuid.toString();

    multiJackName = multiJack.name;

    if (auto* first = multiJack.GetJack (0))
    {
        jackIndex = 0;
        jackId = first->zephrinID;
    }
}

ZephrinMultiJack* MultiJackUndo::findMultiJack() const
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* module = rack != nullptr ? rack->findModuleByUuid (moduleUuid) : nullptr;
    return module != nullptr ? dynamic_cast<ZephrinMultiJack*> (module->GetZephrinComponentByName (multiJackName)) : nullptr;
}

bool MultiJackUndo::addBack (ZephrinMultiJack& multiJack)
{
    auto* jack = multiJack.AddNewJack (false);

    if (jack == nullptr)
        return false;

    // A recreated jack must answer to the recorded id, because the opposite step passes that id to
    // RemoveJack.
    jack->SetID (jackId, true);

    // The Java twin answers to the id too: the multi-jack's RemoveJack names it by id.
    if (auto* engine = JavaEngine::mEngine; engine != nullptr && jack->javaTwin != nullptr)
        if (auto* env = engine->GetJNIEnv())
            if (auto* field = JavaCallIds::idsOfObject<JavaCalls::WidgetTwinFields> (env, jack->javaTwin).componentID)
                env->SetLongField (jack->javaTwin, field, (jlong) jackId);

    multiJack.MoveJackToIndex (jack, jackIndex);
    return true;
}

bool MultiJackUndo::perform()
{
    // The first call only clears the flag. Returning true matters, since JUCE's UndoManager keeps
    // an action only if its first perform() succeeds. For a bus change from 1 to 3, this call
    // changes nothing, undo() sets 1 and the next perform() sets 3.
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    auto* multiJack = findMultiJack();

    if (multiJack == nullptr)
        return false;

    switch (kind)
    {
        case kAddJack:      return addBack (*multiJack);
        case kRemoveJack:   multiJack->RemoveJack (jackId, false); return true;
        case kSetBus:       multiJack->SetBusAssignment (newChannel, false); return true;
    }

    return false;
}

bool MultiJackUndo::undo()
{
    auto* multiJack = findMultiJack();

    // On false, JUCE's UndoManager clears its whole history.
    if (multiJack == nullptr)
        return false;

    switch (kind)
    {
        case kAddJack:      multiJack->RemoveJack (jackId, false); return true;
        case kRemoveJack:   return addBack (*multiJack);
        case kSetBus:       multiJack->SetBusAssignment (oldChannel, false); return true;
    }

    return false;
}

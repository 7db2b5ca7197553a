#include "rack/ZephrinComponentUndo.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"

ZephrinComponentUndo::ZephrinComponentUndo (ZephrinObjects* context, ZephrinComponent* control, double before,
                                            double after, bool skip)
    : objects (context),
      oldValue (before),
      newValue (after),
      skipFirstPerform (skip)
{
    if (control != nullptr)
    {
        controlName = control->name;

        if (auto* owner = dynamic_cast<Module*> (control->module.get()))
            moduleUuid = owner->uuid.toString();
    }
}

bool ZephrinComponentUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    apply (newValue);
    return true;
}

bool ZephrinComponentUndo::undo()
{
    apply (oldValue);
    return true;
}

void ZephrinComponentUndo::apply (double value)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* module = rack != nullptr ? rack->findModuleByUuid (moduleUuid) : nullptr;

    if (module == nullptr)
        return;

    if (auto* control = module->GetZephrinComponentByName (controlName))
        control->ApplyUndoValue (value);
}

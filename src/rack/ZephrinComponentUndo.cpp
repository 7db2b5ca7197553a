/*
 * Undoes and redoes one control's value change by looking the control up afresh each time. The
 * constructors store the module's Uuid text and the control's name instead of pointers, so a
 * record still finds a control recreated under the same identity. perform and undo both go through
 * apply.
 */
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

ZephrinComponentUndo::ZephrinComponentUndo (ZephrinObjects* context, ZephrinComponent* control, juce::Point<double> before,
                                            juce::Point<double> after)
    : ZephrinComponentUndo (context, control, before.x, after.x, true)
{
    // Having y set is what makes apply restore a point; the other constructor leaves both empty.
    oldY = before.y;
    newY = after.y;
}

bool ZephrinComponentUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    apply (newValue, newY);
    return true;
}

bool ZephrinComponentUndo::undo()
{
    apply (oldValue, oldY);
    return true;
}

void ZephrinComponentUndo::apply (double value, std::optional<double> y)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* module = rack != nullptr ? rack->findModuleByUuid (moduleUuid) : nullptr;

    // A module or control not found makes the step do nothing, yet perform and undo still return
    // true, because juce::UndoManager clears its history on a failed action.
    if (module == nullptr)
        return;

    auto* control = module->GetZephrinComponentByName (controlName);

    if (control == nullptr)
        return;

    if (y.has_value())
        control->ApplyUndoPoint ({ value, *y });
    else
        control->ApplyUndoValue (value);
}

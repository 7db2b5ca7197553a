/*
 * Passes a queued value to SetComponentValue on the message thread, and does nothing when the
 * widget was deleted while the action waited.
 */
#include "widgets/TSSetValue.h"

TSSetValue::TSSetValue (ZephrinComponent* targetWidget, double newValue, bool shouldUpdateGUI)
    : TSUpdaterBase (targetWidget), value (newValue), updateGUI (shouldUpdateGUI)
{
}

bool TSSetValue::DoAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* widget = target.get())
        widget->SetComponentValue (value, updateGUI, false);

    return true;
}

TSUpdaterBase* TSSetValue::Copy() const
{
    return new TSSetValue (target.get(), value, updateGUI);
}

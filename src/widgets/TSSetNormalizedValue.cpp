/*
 * Hands a queued normalised value to the widget on the message thread, with the caller's choices
 * about the GUI and the listeners carried along unchanged; if the widget was deleted in the
 * meantime, nothing happens.
 */
#include "widgets/TSSetNormalizedValue.h"

TSSetNormalizedValue::TSSetNormalizedValue (ZephrinComponent* targetWidget, double newValue,
                                            bool shouldUpdateGUI, bool shouldNotifyListeners)
    : TSUpdaterBase (targetWidget), value (newValue), updateGUI (shouldUpdateGUI), notifyListeners (shouldNotifyListeners)
{
}

bool TSSetNormalizedValue::DoAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* widget = target.get())
        widget->SetComponentNormalized (value, updateGUI, false, notifyListeners);

    return true;
}

TSUpdaterBase* TSSetNormalizedValue::Copy() const
{
    return new TSSetNormalizedValue (target.get(), value, updateGUI, notifyListeners);
}

/*
 * Carries one property change from the queuing thread to the message thread, where DoAction passes
 * it to the widget if that still exists.
 */
#include "widgets/TSSetDoublePropertyValue.h"

TSSetDoublePropertyValue::TSSetDoublePropertyValue (ZephrinComponent* targetWidget, double newValue,
                                                    const juce::String& propertyName, bool shouldUpdateGUI)
    : TSUpdaterBase (targetWidget), value (newValue), property (propertyName), updateGUI (shouldUpdateGUI)
{
}

bool TSSetDoublePropertyValue::DoAction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* widget = target.get())
        widget->SetDoublePropertyValue (value, property, updateGUI, false);

    return true;
}

TSUpdaterBase* TSSetDoublePropertyValue::Copy() const
{
    // Once the widget is gone the copy gets a null target, and its DoAction does nothing.
    return new TSSetDoublePropertyValue (target.get(), value, property, updateGUI);
}

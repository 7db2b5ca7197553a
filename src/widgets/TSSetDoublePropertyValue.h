#pragma once

#include "widgets/TSUpdaterBase.h"

/** Sets a named double property of the widget without telling Java. */
class TSSetDoublePropertyValue : public TSUpdaterBase
{
public:
    TSSetDoublePropertyValue (ZephrinComponent* targetWidget, double newValue, const juce::String& propertyName, bool shouldUpdateGUI);

    int Type() const override  { return 5; }
    bool DoAction() override;
    TSUpdaterBase* Copy() const override;

    double value;
    juce::String property;
    bool updateGUI;
};

#pragma once

#include "widgets/TSUpdaterBase.h"

/** Sets the widget's value without telling Java, which heard of it when it was queued. */
class TSSetValue : public TSUpdaterBase
{
public:
    TSSetValue (ZephrinComponent* targetWidget, double newValue, bool shouldUpdateGUI);

    int Type() const override  { return 2; }
    bool DoAction() override;
    TSUpdaterBase* Copy() const override;

    double value;
    bool updateGUI;
};

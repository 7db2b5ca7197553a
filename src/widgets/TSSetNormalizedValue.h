/*
 * Holds a normalised value and its two flags until the queue drains.
 */
#pragma once

#include "widgets/TSUpdaterBase.h"

/** Sets the widget's normalised value without telling Java. */
class TSSetNormalizedValue : public TSUpdaterBase
{
public:
    TSSetNormalizedValue (ZephrinComponent* targetWidget, double newValue, bool shouldUpdateGUI, bool shouldNotifyListeners);

    /* Differs from TSSetValue's 2, so the two kinds do not replace each other while pending. */
    int Type() const override  { return 3; }
    bool DoAction() override;
    TSUpdaterBase* Copy() const override;

    double value;
    bool updateGUI;
    bool notifyListeners;
};

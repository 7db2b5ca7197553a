#pragma once

#include "widgets/TSUpdaterBase.h"

/** Repaints an area of the widget; an empty area stands for the whole widget. */
class TSRepainter : public TSUpdaterBase
{
public:
    TSRepainter (ZephrinComponent* targetWidget, juce::Rectangle<int> areaToRepaint);

    int Type() const override  { return 0; }
    bool DoAction() override;
    TSUpdaterBase* Copy() const override;

    juce::Rectangle<int> area;
};

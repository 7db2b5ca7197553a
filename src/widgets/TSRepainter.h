#pragma once

#include "widgets/TSUpdaterBase.h"

/** Repaints an area of the widget; an empty area stands for the whole widget. */
class TSRepainter : public TSUpdaterBase
{
public:
    TSRepainter (ZephrinComponent* targetWidget, juce::Rectangle<int> areaToRepaint);

    int Type() const override  { return 0; }
    bool DoAction() override;
    /** Repaints the union of both areas, so an earlier area is not lost; empty stays the whole. */
    void MergeEarlier (const TSUpdaterBase& earlier) override;
    TSUpdaterBase* Copy() const override;

    juce::Rectangle<int> area;
};

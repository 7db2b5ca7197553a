#pragma once

#include "widgets/TSUpdaterBase.h"

/** Loads a skin into the widget, even when it is the skin already loaded. */
class TSUpdateSkin : public TSUpdaterBase
{
public:
    TSUpdateSkin (ZephrinComponent* targetWidget, const juce::Uuid& skinToLoad);

    int Type() const override  { return 1; }
    bool DoAction() override;
    TSUpdaterBase* Copy() const override;

    juce::Uuid skinId;
};
